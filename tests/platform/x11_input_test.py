#!/usr/bin/env python3
"""Keys, buttons and typing on an X display of the test's own, with openbox: the state of keys and
buttons as the capture watcher reads it, its sleep until the next key, and texts typed into a GTK
text view (line breaks, characters on no key of the layout, an Alt the user holds)."""

import argparse
import json
import os
import queue
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402

failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + (f": {detail}" if detail and not condition else ""))
    if not condition:
        failures.append(name)


class Lines:
    def __init__(self, stream):
        self.queue = queue.Queue()
        threading.Thread(target=lambda: [self.queue.put(line.rstrip("\n")) for line in stream], daemon=True).start()

    def wait_for(self, accept, timeout=10):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                line = self.queue.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            last = line
            if accept(line):
                return line
        return last


def shows(expected):
    """A recorder line that shows exactly the expected text."""
    return lambda line: line.startswith("text ") and json.loads(line[5:]) == expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--recorder", required=True)
    options = parser.parse_args()

    server, display, log = xdisplay.start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    processes = []
    try:
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(wm)
        time.sleep(0.5)

        def run(*command):
            return subprocess.run(list(command), env=env, capture_output=True, text=True, timeout=20).stdout.strip()

        # Control, the right button (X button 3) and the first side button (X button 8).
        run("xdotool", "keydown", "ctrl", "mousedown", "3", "mousedown", "8")
        check("held keys and buttons", run(options.probe, "held", "17", "2", "5", "1", "18") == "11100")
        run("xdotool", "keyup", "ctrl", "mouseup", "3", "mouseup", "8")
        check("all let go", run(options.probe, "held", "17", "2", "5") == "000")

        waiter = subprocess.Popen([options.probe, "wait"], env=env, stdout=subprocess.PIPE, text=True)
        processes.append(waiter)
        lines = Lines(waiter.stdout)
        lines.wait_for(lambda line: line == "waiting")
        time.sleep(0.2)
        check("asleep until a key", waiter.poll() is None)
        run("xdotool", "key", "shift")
        check("a key wakes it", lines.wait_for(lambda line: line == "input", 5) == "input")

        recorder = subprocess.Popen([options.recorder, "text"], env=env, stdout=subprocess.PIPE, text=True)
        processes.append(recorder)
        typed = Lines(recorder.stdout)
        check("recorder ready", typed.wait_for(lambda line: line == "ready") == "ready")
        expected = ""
        cases = [("a\r\nb", "a\nb"), ("a\rb", "a\nb"), ("a\nb", "a\nb"),
                 ("\u00e9\u20ac\U0001F600\u0436\u05d0", "\u00e9\u20ac\U0001F600\u0436\u05d0"),
                 ("x\x1b\ty", "x\ty")]
        for text, result in cases:
            expected += result
            keymap = run(options.probe, "type", text)
            line = typed.wait_for(shows(expected), 5)
            check(f"typed {text!r}", shows(expected)(line or ""), line)
            check(f"keymap restored after {text!r}", keymap == "keymap same", keymap)

        run("xdotool", "keydown", "alt")
        expected += "q"
        run(options.probe, "type", "q")
        line = typed.wait_for(shows(expected), 5)
        check("an Alt held by the user does not reach the typed text", shows(expected)(line or ""), line)
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()
        xdisplay.stop(server)
        log.close()

    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    print("x11 input: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
