#!/usr/bin/env python3
"""A local stand-in for the update feed and its downloads, on 127.0.0.1 only.

    update_feed.py --root DIR     prints "listening PORT" once it accepts connections

Everything it serves comes from DIR, which the test rewrites between cases:
  GET /api/update?...   the query is appended to DIR/queries.log; DIR/feed.json is the reply
                        (status 200, or the number in DIR/feed.status), 204 without it
  GET /files/NAME       DIR/NAME whole, with its length
  GET /cut/NAME         DIR/NAME's length announced, half of it sent, then the connection closes
  GET /huge             a length of 600 MiB announced, 1 KiB sent, then the connection closes
  GET /trickle/NAME     DIR/NAME's length announced, then 2 bytes a second until it is all sent
  GET /redirect?to=URL  302 to URL
"""

import argparse
import http.server
import os
import socketserver
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    root = "."

    def log_message(self, *args):
        pass

    def path_in_root(self, name):
        name = os.path.basename(urllib.parse.unquote(name))
        return os.path.join(self.root, name)

    def send_bytes(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        try:
            if url.path == "/api/update":
                self.feed(url.query)
            elif url.path.startswith("/files/"):
                self.file(self.path_in_root(url.path[len("/files/"):]))
            elif url.path.startswith("/cut/"):
                self.cut(self.path_in_root(url.path[len("/cut/"):]))
            elif url.path.startswith("/trickle/"):
                self.trickle(self.path_in_root(url.path[len("/trickle/"):]))
            elif url.path == "/huge":
                self.send_response(200)
                self.send_header("Content-Length", str(600 * 1024 * 1024))
                self.end_headers()
                self.wfile.write(b"\0" * 1024)
            elif url.path == "/redirect":
                target = urllib.parse.parse_qs(url.query)["to"][0]
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_bytes(404, b"not found", "text/plain")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def feed(self, query):
        with open(os.path.join(self.root, "queries.log"), "a") as log:
            log.write(query + "\n")
        feed = os.path.join(self.root, "feed.json")
        if not os.path.exists(feed):
            self.send_response(204)
            self.end_headers()
            return
        status = 200
        status_file = os.path.join(self.root, "feed.status")
        if os.path.exists(status_file):
            status = int(open(status_file).read().strip())
        with open(feed, "rb") as f:
            self.send_bytes(status, f.read(), "application/json")

    def file(self, path):
        if not os.path.isfile(path):
            self.send_bytes(404, b"not found", "text/plain")
            return
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()
        with open(path, "rb") as f:
            # sendfile, so the stand-in keeps up with a fast reader.
            self.connection.sendfile(f)

    def cut(self, path):
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True


    def trickle(self, path):
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for at in range(0, len(body), 2):
            self.wfile.write(body[at:at + 2])
            self.wfile.flush()
            time.sleep(1)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    Handler.root = os.path.abspath(args.root)
    server = Server(("127.0.0.1", 0), Handler)
    print(f"listening {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
