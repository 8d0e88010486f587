#!/usr/bin/env python3
"""The capture combination in the real program, on a private X display: from the button going
down, with Control already held, to the page's handler of "magic_capture_triggered", 20 times:
median, 95th percentile, min and max against the watcher's own 120 ms (a look every 20 ms, then
100 ms for the copy) plus 5 ms. (The watcher's cost at rest is in bench/overlay/idle.py, thread
"capture-watch": the program arms a combination of its own before any page sends one.)

The program is built against the local sign-in stand-in, as the end-to-end tests build it, in a
build tree of its own. The presses go through XTest from this process (no helper process to start
in between); the times are the system clock's on both sides, in milliseconds.
"""

import argparse
import ctypes
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "..", "tests")
sys.path.insert(0, os.path.join(tests, "e2e"))
sys.path.insert(0, tests)
sys.path.insert(0, os.path.join(here, ".."))
from host_e2e import webdriver  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import poll, settle, sign_up, stand_in_program  # noqa: E402
from timing import median_p95  # noqa: E402

PRESSES = 20
POINT = (1000, 700)  # the bare screen, where the overlay lets the click through
CLICK_GOAL_MS = 125
LISTEN = """
window.__captures = [];
window.__PIVRA_HOST__.listen('magic_capture_triggered', () => window.__captures.push(Date.now()))
  .then(() => { window.__listening = true; });
"""


class Input:
    """XTest on a connection of this process's own."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the display {display_name}")
        self.control = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(b"Control_L"))

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def control_key(self, down):
        self.xtst.XTestFakeKeyEvent(self.display, self.control, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def captures(driver):
    return driver.run("return window.__captures")


def press(driver, keys, hold_seconds=3.0):
    """One press of the combination; the page's time of the event it brought, and the time of the
    press, or None when none came."""
    seen = len(captures(driver))
    keys.control_key(True)
    time.sleep(0.1)
    pressed = time.time() * 1000
    keys.button(True)
    came = poll(lambda: len(captures(driver)) > seen, hold_seconds)
    keys.button(False)
    keys.control_key(False)
    return (captures(driver)[seen], pressed) if came else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
        keys = Input(env["DISPLAY"])
        with webdriver(env) as driver:
            driver.start(pivra)
            try:
                driver.wait_loaded()
                sign_up(driver, "combination-bench@example.com")
                settle()
                driver.run(LISTEN)
                if not wait_for(driver, "return window.__listening === true", 20):
                    print("[combination] the page never listened; nothing measured")
                    return 1
                keys.move(*POINT)
                # The page sends its combination a moment after the sign-in.
                deadline = time.time() + 30
                while time.time() < deadline and not press(driver, keys):
                    pass
                if not captures(driver):
                    print("[combination] the combination never fired; nothing measured")
                    return 1
                time.sleep(1)  # let the first firing's clipboard work end

                times, missed = [], 0
                while len(times) < PRESSES and missed < 5:
                    got = press(driver, keys)
                    if got:
                        times.append(got[0] - got[1])
                    else:
                        missed += 1
                    time.sleep(0.3)
            finally:
                driver.stop()
                keys.close()

    if not times:
        print("[combination] no press brought an event; nothing measured")
        return 1
    times.sort()
    median, p95 = median_p95(times)
    print(f"[combination] button down to the page's event over {len(times)} presses: median {median:.0f} ms "
          f"(goal <= {CLICK_GOAL_MS}: {'met' if median <= CLICK_GOAL_MS else 'NOT met'}), p95 {p95:.0f} ms, "
          f"min {times[0]:.0f}, max {times[-1]:.0f}; presses without an event: {missed}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
