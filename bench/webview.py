"""The benchmarks' hands on our program and the bare window in the real web view: starting them
with a remote-inspector address, a WebKitWebDriver attached to a running one, the witness of
what reaches the screen (pivra_frame_watch), and an account made through the sign-in dialog."""

import json
import os
import socket
import subprocess
import threading
import time
import urllib.error
import urllib.request
from pathlib import Path

from proctree import end_tree, process_name, process_tree

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the W3C key of a found element


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class VirtualDisplay:
    """A private Xvfb; -displayfd lets it pick a free display number and tell us which."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class FrameWatch:
    """bench/host/frame_watch.cpp on the display: the windows mapped and what is drawn into them."""

    def __init__(self, binary, keep_seconds=0):
        """With `keep_seconds`, the frames of each window's first seconds are kept for `settled`."""
        self.proc = subprocess.Popen([str(binary), "--min-width", "200", "--min-height", "200",
                                      "--keep-seconds", str(keep_seconds)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline().split()
        if not first or first[0] != "ready":
            self.close()
            raise RuntimeError(f"the frame watch did not start ({first})")
        self.monitor = (int(first[1]), int(first[2]))
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.split())

    def mark(self):
        with self.lock:
            return len(self.lines)

    def _since(self, mark):
        with self.lock:
            return self.lines[mark:]

    def wait_map(self, mark, seconds):
        """The first window mapped after `mark`: {window, x, y, width, height, at}; None if none."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            for fields in self._since(mark):
                if fields[0] == "map":
                    return {"window": fields[1], "x": int(fields[2]), "y": int(fields[3]),
                            "width": int(fields[4]), "height": int(fields[5]), "at": float(fields[7])}
            time.sleep(0.01)
        return None

    def wait_first_frame(self, mark, window, seconds):
        """When the window's first non-empty frame was drawn (after `mark`); None if not within
        `seconds`."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            for fields in self._since(mark):
                if fields[0] == "paint" and fields[1] == window and fields[3] == "1":
                    return float(fields[2])
            time.sleep(0.01)
        return None

    def settled(self, mark, window, seconds=10):
        """When the window first showed the picture it holds now, of the frames drawn in the first
        `keep_seconds` after its map (and after `mark`); None if none of them did."""
        self.proc.stdin.write(f"settled {int(window)}\n")
        self.proc.stdin.flush()
        deadline = time.time() + seconds
        while time.time() < deadline:
            for fields in self._since(mark):
                if fields[0] == "complete" and fields[1] == window:
                    return None if fields[2] == "-" else float(fields[2])
            time.sleep(0.01)
        return None

    def press(self, keysym):
        """Presses and releases a key through XTest; answers the mark to wait from."""
        mark = self.mark()
        self.proc.stdin.write(f"key {keysym}\n")
        self.proc.stdin.flush()
        return mark

    def wait_key_frame(self, mark, window, seconds):
        """(when the key pressed at `mark` was sent, when the window's next frame after it was
        drawn); the frame is None when none came within `seconds`."""
        deadline = time.time() + seconds
        sent = None
        while time.time() < deadline:
            for fields in self._since(mark):
                if fields[0] == "key":
                    sent = float(fields[2])
                elif fields[0] == "paint" and fields[1] == window and sent is not None:
                    return sent, float(fields[2])
                elif fields[0] == "error":
                    raise RuntimeError(" ".join(fields))
            time.sleep(0.002)
        return sent, None

    def frames_since(self, mark, window):
        return sum(1 for fields in self._since(mark) if fields[0] == "paint" and fields[1] == window)

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Driver:
    """A WebKitWebDriver attached to one already running program through its inspector address."""

    def __init__(self, target_port, log):
        port = free_port()
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{target_port}"],
                                     stdout=log, stderr=log)
        deadline = time.time() + 10
        while True:
            try:
                self.call("GET", "/status", timeout=1)
                break
            except Exception:
                if time.time() > deadline:
                    self.stop()
                    raise RuntimeError("WebKitWebDriver did not answer")
                time.sleep(0.05)

    def call(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"null")["value"]
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:400]!r}") from None

    def attach(self):
        self.session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {}}}, timeout=30)["sessionId"]
        self.call("POST", f"/session/{self.session}/timeouts", {"script": 120_000})

    def run(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args, timeout=150):
        return self.call("POST", f"/session/{self.session}/execute/async", {"script": script, "args": list(args)},
                         timeout=timeout)

    def wait_for(self, script, seconds, *args):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                if self.run(script, *args):
                    return True
            except RuntimeError:
                pass
            time.sleep(0.1)
        return False

    def type_into(self, css, text):
        found = self.call("POST", f"/session/{self.session}/element", {"using": "css selector", "value": css})
        self.call("POST", f"/session/{self.session}/element/{found[ELEMENT]}/value", {"text": text})

    def stop(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=10)
            except Exception:
                pass
            self.session = None
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


OVERLAY_UP = "return !!document.getElementById('overlay-root') && !document.querySelector('[role=dialog]')"
PRESS = "[...document.querySelectorAll('button')].find(b => b.textContent.trim() === arguments[0]).click()"
BUTTON_SHOWN = "return [...document.querySelectorAll('button')].some(b => b.textContent.trim() === arguments[0])"


def spawn(command, env, log, inspector_port):
    """Starts a program that WebDriver can attach to at `inspector_port`."""
    env = dict(os.environ, **env, WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector_port}")
    return subprocess.Popen(command, env=env, stdout=log, stderr=log, start_new_session=True)


def sign_in_profile(command, env, log_dir, start_timeout=60):
    """Starts our program (`command` with `env` added) on its profile and makes an account through
    the sign-in dialog, past the first-run tutorial; answers None, or why it could not."""
    inspector_port = free_port()
    with open(log_dir / "sign-in.log", "w") as log:
        proc = spawn(command, env, log, inspector_port)
        driver = None
        try:
            deadline = time.time() + start_timeout
            while True:
                try:
                    driver = Driver(inspector_port, log)
                    driver.attach()
                    break
                except RuntimeError:
                    if driver:
                        driver.stop()
                        driver = None
                    if time.time() > deadline:
                        return "WebDriver could not attach to the program"
                    time.sleep(0.5)
            if not driver.wait_for("return !!document.querySelector('[role=dialog]')", 60):
                return "the sign-in dialog was never shown"
            driver.run("localStorage.setItem('pivra-software-initial-onboarding-completed', 'true')")
            for label in ("Continue with Email", "Don't have an account? Sign Up"):
                if not driver.wait_for(BUTTON_SHOWN, 30, label):
                    return f"the button {label!r} was never shown"
                driver.run(PRESS, label)
            driver.type_into('input[aria-label="Full Name"]', "Bench User")
            driver.type_into('input[aria-label="Email address"]', "bench@example.com")
            driver.type_into('input[aria-label="Password"]', "bench-secret")
            driver.run(PRESS, "Sign Up")
            if not driver.wait_for(OVERLAY_UP, 60):
                return "the overlay of a signed-in user never came up"
            # The device keeps the session in its accounts file, written a moment after.
            accounts = Path(env["PIVRA_DATA_DIR"]) / "device" / "accounts.json"
            deadline = time.time() + 30
            while time.time() < deadline:
                try:
                    if json.loads(accounts.read_text()).get("session"):
                        return None
                except (OSError, ValueError):
                    pass
                time.sleep(0.2)
            return "the session never reached the accounts file"
        except Exception as error:  # noqa: BLE001
            return f"signing in failed: {error}"
        finally:
            if driver:
                driver.stop()
            end_tree(proc, [(pid, process_name(pid)) for pid in process_tree(proc.pid)])
