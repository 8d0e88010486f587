#!/usr/bin/env python3
"""The overlay on real X displays that this test starts itself, once bare (no window manager) and
once with openbox: the overlay host (the program's setup over a test page) and, below it, a client
of the test's own that records the presses and keys it gets.

Checked on each display: the boot fit covers the monitor; before the reveal every click passes
through; after it a click inside a reported zone reaches the page and one outside reaches the
client below; the dashboard takes the whole window and the keyboard, and gives the keyboard back.
The bare display is revealed by the 7 s safety net, the other one by the page's reveal command.
"""

import argparse
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402

failures = []
ZONE = [100, 100, 200, 200]  # x, y, width, height in page pixels
INSIDE = (150, 150)
OUTSIDE = (1000, 700)


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else " " + str(detail)), flush=True)
    if not condition:
        failures.append(name)


class Lines:
    """The lines a process writes to one of its streams, read on a thread of their own."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.all = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode(errors="replace").rstrip("\n")
            self.all.append(line)
            self.queue.put(line)

    def wait_for(self, pattern, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            match = re.fullmatch(pattern, line)
            if match:
                return match
        return None

    def drain(self, seconds=0.4):
        """The lines that arrive within the next moments."""
        time.sleep(seconds)
        got = []
        while True:
            try:
                got.append(self.queue.get_nowait())
            except queue.Empty:
                return got


class Display:
    def __init__(self, with_openbox):
        server, self.name, self.log = xdisplay.start_xvfb()
        self.processes = [server]
        self.env = dict(os.environ, DISPLAY=self.name)
        if with_openbox:
            self.processes.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                                   stderr=self.log))
            for _ in range(100):
                root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                      capture_output=True, text=True).stdout
                if "window id" in root:
                    break
                time.sleep(0.05)
            # openbox announces itself before it handles its first events; a window mapped in
            # between can wait for it indefinitely.
            time.sleep(1.0)

    def diagnosis(self):
        """What the display server said, and whether it still runs: for a failure's detail."""
        self.log.seek(0)
        server = self.processes[0]
        return {"display": self.name, "server exit": server.poll(), "said": self.log.read()[-600:],
                "others": [p.poll() for p in self.processes[1:]]}

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=20)

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def slow_click(self, x, y):
        """A click as a hand makes one: held long enough, and apart enough from the last one, that
        the watchers' looks (every 50 ms) see the button go down and come up."""
        time.sleep(0.2)
        self.run("xdotool", "mousemove", str(x), str(y), "mousedown", "1", "sleep", "0.15", "mouseup", "1")

    def type(self, text):
        self.run("xdotool", "type", "--delay", "50", text)

    def close(self):
        for process in reversed(self.processes):
            xdisplay.stop(process)


def settle():
    """Time for the pointer watcher (a look every 50 ms) and the event loop to apply a change, with
    room for a busy machine."""
    time.sleep(1.0)


def until(act, lines, pattern, seconds=30):
    """Does `act` until `lines` shows `pattern`, and answers the match. The host applies a change
    a moment later (the pointer watcher, the event loop), longer on a loaded machine; an attempt
    before then lands on the other side, and the checks that follow count from the one that came."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        act()
        match = lines.wait_for(pattern, 3)
        if match:
            return match
    return None


# The host's safety net reveals the window 7 s after its start; steps that must come before it are
# only taken while this much of that time is left to spare.
BEFORE_SAFETY_NET = 5.0


def window_geometry(display, window):
    text = display.run("xwininfo", "-id", str(window)).stdout
    numbers = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("width", "Width"),
                       ("height", "Height")):
        match = re.search(label + r":\s+(-?\d+)", text)
        numbers[key] = int(match.group(1)) if match else None
    return numbers


def scenario(options, with_openbox):
    label = "openbox" if with_openbox else "bare"
    display = Display(with_openbox)
    root = tempfile.mkdtemp(prefix="pivra-overlay-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(display.env, XDG_RUNTIME_DIR=runtime, PIVRA_DATA_DIR=os.path.join(root, "data"),
               XDG_DATA_HOME=os.path.join(root, "share"), XDG_CONFIG_HOME=os.path.join(root, "config"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    recorder = host = None
    try:
        recorder = subprocess.Popen([options.recorder], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        below = Lines(recorder.stdout)
        check(f"{label}: the client below is on the screen", below.wait_for("ready", 10) is not None,
              display.diagnosis())

        host = subprocess.Popen([options.host], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        started = time.monotonic()
        out, err = Lines(host.stdout), Lines(host.stderr)

        def command(name, args=None):
            host.stdin.write(f"{name} {json.dumps(args or {})}\n".encode())
            host.stdin.flush()
            return out.wait_for(f"answer {name} (ok|err) (.*)")

        window = out.wait_for(r"window (\d+)")
        check(f"{label}: setup ran", window is not None)
        fit = err.wait_for(r"\[window_fit\] initial fit verified=(\w+) drift=(-?\d+)px")
        check(f"{label}: the boot fit is verified", fit is not None and fit.groups() == ("true", "0"),
              fit.groups() if fit else err.all)
        check(f"{label}: the window covers its monitor",
              window_geometry(display, window.group(1)) == {"x": 0, "y": 0, "width": 1920, "height": 1080},
              window_geometry(display, window.group(1)))
        check(f"{label}: the page loaded", out.wait_for("page ready", 20) is not None)
        metrics = command("recalibrate_window_bounds")
        check(f"{label}: recalibration answers the monitor",
              metrics is not None and json.loads(metrics.group(2)).get("physical_width") == 1920,
              metrics.group(0) if metrics else None)

        command("update_interaction_zones", {"zones": [ZONE], "mode": "floating"})
        settle()
        early = time.monotonic() - started < BEFORE_SAFETY_NET
        if not early:
            print(f"note {label}: the page loaded so slowly that the safety net may come first; no click before the reveal")
        else:
            display.click(*INSIDE)
            check(f"{label}: before the reveal a click in a zone passes through",
                  below.wait_for(f"press 1 {INSIDE[0]} {INSIDE[1]}", 5) is not None, below.all[-3:])

        early = time.monotonic() - started < BEFORE_SAFETY_NET
        if with_openbox and not early:
            print(f"note {label}: the page loaded so slowly that the safety net may come first; its reveal is not checked")
        if with_openbox:
            command("show_main_window")
            revealed = err.wait_for(r"\[boot\] (window revealed by frontend|safety net revealed window) at \d+ms.*", 10)
            check(f"{label}: the window is revealed", revealed is not None, err.all[-3:])
            if early:
                check(f"{label}: the page's reveal is logged", revealed and revealed.group(1).startswith("window"),
                      revealed.group(0) if revealed else None)
        else:
            net = err.wait_for(r"\[boot\] safety net revealed window at (\d+)ms \(frontend ready signal never arrived\)",
                               15)
            check(f"{label}: the safety net reveals the window after 7 s", net is not None and int(net.group(1)) >= 7000,
                  net.group(0) if net else err.all)
        settle()
        check(f"{label}: the shown window still covers its monitor",
              window_geometry(display, window.group(1)) == {"x": 0, "y": 0, "width": 1920, "height": 1080},
              window_geometry(display, window.group(1)))

        check(f"{label}: a click inside a zone reaches the page",
              until(lambda: display.click(*INSIDE), out, f"page press {INSIDE[0]} {INSIDE[1]}") is not None,
              out.all[-3:])
        display.click(*OUTSIDE)
        check(f"{label}: a click outside reaches the client below",
              below.wait_for(f"press 1 {OUTSIDE[0]} {OUTSIDE[1]}", 5) is not None, below.all[-3:])
        check(f"{label}: ... and each click reached only one of them",
              not any(l.startswith("press") for l in below.drain(0)) and
              f"page press {OUTSIDE[0]} {OUTSIDE[1]}" not in out.drain())

        # A press on the page brings the keyboard with it; a press elsewhere sends it back.
        def press_and_type(point, key):
            def act():
                display.slow_click(*point)
                below.drain(0)
                display.type(key)
            return act

        check(f"{label}: after a press on the page the keyboard reaches it",
              until(press_and_type(INSIDE, "c"), out, "page key c") is not None, out.all[-3:])
        check(f"{label}: after a press outside the keyboard reaches the client below",
              until(press_and_type(OUTSIDE, "d"), below, r"key \d+") is not None, below.all[-3:])
        check(f"{label}: ... and not the page", "page key d" not in out.drain())

        command("update_interaction_zones", {"zones": [], "mode": "dashboard"})
        settle()
        check(f"{label}: the dashboard takes every click",
              until(lambda: display.click(*OUTSIDE), out, f"page press {OUTSIDE[0]} {OUTSIDE[1]}") is not None,
              out.all[-3:])
        check(f"{label}: ... and the keyboard", until(lambda: display.type("a"), out, "page key a") is not None,
              out.all[-3:])

        command("update_interaction_zones", {"zones": [ZONE], "mode": "floating"})
        settle()

        def click_and_type():
            display.click(*OUTSIDE)
            below.drain(0)
            display.type("b")

        check(f"{label}: after the dashboard the keyboard goes back", until(click_and_type, below, r"key \d+") is not None,
              below.all[-3:])
        check(f"{label}: ... and the page hears no more keys", "page key b" not in out.drain())

        host.stdin.close()
        host.wait(timeout=10)
        check(f"{label}: exactly one setup line",
              len([l for l in err.all if l.startswith("[boot] native setup completed in ")]) == 1, err.all)
        if with_openbox and early:
            check(f"{label}: no safety net after the page's reveal", not any("safety net" in l for l in err.all))
    finally:
        for process in (host, recorder):
            if process and process.poll() is None:
                process.kill()
                process.wait()
        display.close()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--recorder", required=True)
    options = parser.parse_args()
    for with_openbox in (False, True):
        scenario(options, with_openbox)
    print("all passed" if not failures else f"{len(failures)} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
