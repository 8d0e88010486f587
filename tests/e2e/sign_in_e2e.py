#!/usr/bin/env python3
"""End-to-end test of the sign-in link that starts the program (a cold start).

The user starts a browser sign-in, the program is closed meanwhile, and the hosted page's
"pivra://auth" link then starts it again. The program that comes up must end up signed in.

It needs a host whose embedded page is built against the local sign-in stand-in. The test makes
one: it starts the stand-in (web/stand-ins/auth-stand-in.mjs) on a free port, builds the page with the
build mode "standin" pointed at it, and builds the executable in its own build tree with that page
embedded. Then, under the test's X display and through WebKitWebDriver:
  1. a first run stores the pending sign-in (its one-time state) in the web view's profile, as
     "Continue with Google" does, and ends;
  2. a second run is started with the sign-in link as its only argument, and must show the overlay
     of a signed-in user, with the window revealed.
"""

import base64
import json
import os
import secrets
import shlex
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_e2e import (ORIGIN, check, free_port, main_window_map_state, run_e2e, stand_in_arguments,  # noqa: E402
                      stored_locally, webdriver)

PENDING_KEY = "pivra-pending-sign-in"
STAND_IN_FEED = "http://127.0.0.1:9/api/update?target={{target}}&arch={{arch}}&current_version={{current_version}}"
PAGE_SETTINGS = {
    "VITE_FIREBASE_API_KEY": "stand-in-api-key",
    "VITE_FIREBASE_AUTH_DOMAIN": "pivra-stand-in.web.app",
    "VITE_FIREBASE_PROJECT_ID": "pivra-stand-in",
    "VITE_FIREBASE_APP_ID": "1:000000000000:web:000000000000000000000a",
}


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def google_id_token(sub, email, name):
    """An unsigned ID token as the hosted page hands it over; the stand-in reads its claims."""
    now = int(time.time())
    header = b64url(json.dumps({"alg": "none", "typ": "JWT"}).encode())
    claims = b64url(json.dumps({"iss": "https://accounts.google.com", "aud": "pivra-stand-in", "sub": sub,
                                "email": email, "name": name, "iat": now, "exp": now + 3600}).encode())
    return f"{header}.{claims}."


def start_stand_in(source, port):
    process = subprocess.Popen(["node", os.path.join(source, "web/stand-ins/auth-stand-in.mjs"), "--port", str(port)],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    line = process.stdout.readline()
    if "listening" not in line:
        process.kill()
        raise RuntimeError(f"the sign-in stand-in did not start: {line!r}")
    return process


class Backend:
    """The back-end stand-in (web/stand-ins/backend.ts) on a port of its own; the page built with
    `page_env` sends its requests to the session `session`, whose script and request log the test
    reads and sets."""

    def __init__(self, source, session):
        port = free_port()
        self.control = f"http://127.0.0.1:{port}/__stand-in/{session}"
        self.process = subprocess.Popen(["node", os.path.join(source, "web/stand-ins/serve-backend.mjs"), str(port)],
                                        cwd=os.path.join(source, "web"), stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        if "listening" not in line:
            self.process.kill()
            raise RuntimeError(f"the back-end stand-in did not start: {line!r}")
        self.page_env = {"VITE_API_BASE": f"http://127.0.0.1:{port}/s/{session}"}

    def script(self, rules):
        request = urllib.request.Request(f"{self.control}/script", data=json.dumps(rules).encode(), method="PUT",
                                         headers={"Content-Type": "application/json"})
        urllib.request.urlopen(request, timeout=20).read()

    def requests(self):
        with urllib.request.urlopen(f"{self.control}/requests", timeout=20) as answer:
            return json.loads(answer.read())

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def build_host(source, build_dir, stand_in_url, page_env=None):
    """The page against the stand-in, embedded into an executable of its own build tree;
    `page_env` adds build settings of the page (a back-end address)."""
    dist = os.path.join(build_dir, "web-dist")
    env = dict(os.environ, VITE_FIREBASE_AUTH_EMULATOR_URL=stand_in_url, **PAGE_SETTINGS, **(page_env or {}))
    subprocess.run(["npx", "vite", "build", "--mode", "standin", "--outDir", dist, "--emptyOutDir", "--logLevel", "warn"],
                   cwd=os.path.join(source, "web"), env=env, check=True)
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if not os.path.exists(cache) or "PIVRA_UPDATE_FEED:STRING=http" not in open(cache).read():
        # The start-up update check asks a port of this machine where nothing listens, never the
        # product's feed.
        subprocess.run(["cmake", "-S", source, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        f"-DPIVRA_WEB_DIST={dist}", f"-DPIVRA_UPDATE_FEED={STAND_IN_FEED}"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "pivra", "-j", str(os.cpu_count() or 2)],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "pivra")


def launcher(folder, pivra, link):
    """WebKitWebDriver starts its browser with "--automation" and its own arguments; the program
    must see the link as its one argument, as the desktop starts it."""
    path = os.path.join(folder, "pivra-with-link")
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nexec {shlex.quote(pivra)} {shlex.quote(link)}\n")
    os.chmod(path, 0o700)
    return path


def wait_for(driver, script, seconds=60):
    """Whether the page's script answers true within `seconds`: the wait ends as soon as it does,
    so the limit is one that only a broken page reaches, even on a loaded machine."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            if driver.run(script):
                return True
        except RuntimeError:
            pass
        time.sleep(0.1)
    return False


def poll(condition, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def run_scenario(driver, pivra, folder, data):
    state = b64url(secrets.token_bytes(32))

    # 1. A sign-in started in the program, which is then closed.
    driver.start(pivra)
    try:
        driver.wait_loaded()
        check("the first run shows the sign-in dialog",
              wait_for(driver, "return !!document.querySelector('[role=dialog]')"))
        pending = json.dumps({"state": state, "expiresAt": int(time.time() * 1000) + 10 * 60 * 1000})
        driver.run("localStorage.setItem(arguments[0], arguments[1])", PENDING_KEY, pending)
        # Local storage reaches the profile on disk a moment later; the next start reads it there.
        check("the pending sign-in reaches the web view's storage on disk",
              poll(lambda: stored_locally(data, PENDING_KEY, pending)))
    finally:
        driver.stop()

    # 2. The hosted page's link starts the program again.
    token = google_id_token("g-cold-start", "cold@example.com", "Cold Start")
    link = f"pivra://auth?id_token={token}&state={state}"
    driver.start(launcher(folder, pivra, link))
    try:
        url = driver.wait_loaded()
        check("the program started by the link loads its page", url == ORIGIN + "/index.html", url)
        signed_in = wait_for(driver, "return !!document.getElementById('overlay-root')"
                                     " && !document.querySelector('[role=dialog]')")
        check("the program started by the link ends up signed in", signed_in,
              repr(driver.run("return document.body.innerText.slice(0, 300)")))
        check("the pending sign-in is used up",
              wait_for(driver, f"return localStorage.getItem({json.dumps(PENDING_KEY)}) === null"))
        # The page reveals the window a moment after the sign-in state is known.
        check("the window is revealed", poll(lambda: main_window_map_state() == "IsViewable"),
              str(main_window_map_state()))
    finally:
        driver.stop()


def main():
    def run(args):
        source = os.path.abspath(args.source)
        stand_in_port = free_port()
        stand_in = start_stand_in(source, stand_in_port)
        try:
            pivra = build_host(source, os.path.abspath(args.build_dir), f"http://127.0.0.1:{stand_in_port}")
            with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime, \
                    tempfile.TemporaryDirectory() as scripts:
                os.chmod(runtime, 0o700)
                env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime)
                with webdriver(env) as driver:
                    run_scenario(driver, pivra, scripts, data)
        finally:
            stand_in.terminate()
            stand_in.wait(timeout=10)

    return run_e2e("sign-in end-to-end", stand_in_arguments, run)


if __name__ == "__main__":
    sys.exit(main())
