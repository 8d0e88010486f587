#!/usr/bin/env python3
"""End-to-end test of the native host: the real executable, its embedded page and its command
channel, driven through WebKitWebDriver on the X display of the test run."""

import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
              "(KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36")
ORIGIN = "pivra-app://localhost"

passed = 0
failed = 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok   {name}")
    else:
        failed += 1
        print(f"FAIL {name} {detail}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"null")["value"]
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:400]!r}") from None

    def start(self, binary):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
        self.session = self.call("POST", "/session", caps, timeout=60)["sessionId"]

    def stop(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=20)
            except Exception:
                pass
            self.session = None

    def run(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/sync",
                         {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/async",
                         {"script": script, "args": list(args)})

    def wait_loaded(self, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                state = self.run("return [document.readyState, location.href]")
                if state[0] == "complete" and state[1].startswith(ORIGIN):
                    return state[1]
            except RuntimeError:
                pass
            time.sleep(0.1)
        raise RuntimeError("the page never loaded")


def main_window_map_state():
    """Map state of our top-level window, found by its title among the root's children."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"Pivra"' in line:
            wid = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
            for l in info.splitlines():
                if "Map State:" in l:
                    return l.split(":", 1)[1].strip()
    return None


def test_program(driver, pivra):
    driver.start(pivra)
    try:
        url = driver.wait_loaded()
        check("page loads from the embedded table", url == ORIGIN + "/index.html", url)
        check("window starts hidden", main_window_map_state() == "IsUnMapped", str(main_window_map_state()))
        check("page is inside the host", driver.run("return typeof window.__PIVRA_HOST__ === 'object'"))
        check("user agent is the configured one", driver.run("return navigator.userAgent") == USER_AGENT)
        check("boot marker set before the entry", driver.run("return typeof window.__PIVRA_BOOT_T0__") == "number")

        version = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.app.getVersion().then(v => done({v}), e => done({e: String(e)}));")
        check("application version query answers", version == {"v": "0.2.40"}, repr(version))

        missing = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.invoke('no_such_command', {}).then(v => done({v}), e => done({e}));")
        check("unknown command is refused by name", missing == {"e": "Command no_such_command not found"},
              repr(missing))

        refused = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.invoke('plugin:window|hide', {}).then(v => done({v}), e => done({e}));")
        check("ungranted service command is refused", refused == {"e": "Command plugin:window|hide not allowed by ACL"},
              repr(refused))

        # A frame of another origin has the message channel too, but not the page's token.
        foreign = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.addEventListener('message', m => done(m.data), {once: true});"
            "const f = document.createElement('iframe');"
            "f.src = 'data:text/html,' + encodeURIComponent(`<script>"
            "const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pivra;"
            "const msg = JSON.stringify({cmd: 'plugin:app|version', args: {}});"
            "if (!h) parent.postMessage({host: typeof window.__PIVRA_HOST__, channel: 'none'}, '*');"
            "else h.postMessage(msg).then(r => parent.postMessage({host: typeof window.__PIVRA_HOST__, reply: r}, '*'),"
            "  e => parent.postMessage({host: typeof window.__PIVRA_HOST__, error: String(e)}, '*'));"
            "<\\/script>`);"
            "document.body.appendChild(f);")
        check("a frame of another origin gets no host object", foreign.get("host") == "undefined", repr(foreign))
        check("a frame of another origin is refused",
              "0.2.40" not in json.dumps(foreign) and ("channel" in foreign or "refused" in json.dumps(foreign)),
              repr(foreign))
    finally:
        driver.stop()


def test_events(driver, test_host):
    driver.start(test_host)
    try:
        driver.wait_loaded()
        got = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.listen('test-event', e => done(e.payload)).then(() =>"
            "  window.__PIVRA_HOST__.invoke('emit_test_event', {event: 'test-event', payload: {n: 1, s: 'é'}}));")
        check("page receives an event sent from native code", got == {"n": 1, "s": "é"}, repr(got))
    finally:
        driver.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True)
    parser.add_argument("--test-host", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: the end-to-end test needs the test run's virtual display")
        return 1

    port = free_port()
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data)
        driver_proc = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            driver = Driver(port)
            for _ in range(100):
                try:
                    driver.call("GET", "/status", timeout=1)
                    break
                except Exception:
                    time.sleep(0.05)
            test_program(driver, os.path.abspath(args.pivra))
            test_events(driver, os.path.abspath(args.test_host))
        except Exception as e:  # a broken step fails the test, it never hangs it
            check("end-to-end run", False, str(e))
        finally:
            driver_proc.terminate()
            try:
                driver_proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                driver_proc.kill()

    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
