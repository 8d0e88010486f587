#!/usr/bin/env python3
"""Opening the dashboard in the real program: from the dashboard shortcut pressed through XTest
to the first animation frame that has the card, 30 times, on a private X display. Prints the first
opening after sign-in apart, then the median and 95th percentile of the openings that follow,
against the goal (median <= 100 ms, p95 <= 180 ms).

The program is built against the local sign-in stand-in, as the end-to-end tests build it, in a
build tree of its own. The press time is taken just before xdotool is started, so the figures
include starting xdotool.
"""

import argparse
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "..", "tests")
sys.path.insert(0, os.path.join(tests, "e2e"))
sys.path.insert(0, tests)
sys.path.insert(0, os.path.join(here, ".."))
from host_e2e import webdriver  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import settle, sign_up, stand_in_program  # noqa: E402
from timing import median_p95  # noqa: E402

PRESSES = 30
WATCH = """
window.__cardFrames = [];
let shown = false;
new MutationObserver(() => {
  const card = document.querySelector('[data-testid=dashboard-card]');
  if (card && !shown) requestAnimationFrame(() => window.__cardFrames.push(Date.now()));
  shown = !!card;
}).observe(document.body, {childList: true, subtree: true});
"""
CLOSE = "document.querySelector(\"[aria-label='Close Dashboard']\").click()"


missed = 0


def measure(driver, display):
    """One opening, in milliseconds; a press that opens nothing within 5 s is counted and pressed
    again, up to three times."""
    global missed
    for _ in range(3):
        seen = driver.run("return window.__cardFrames.length")
        pressed = time.time() * 1000
        subprocess.run(["xdotool", "key", "alt+h"], env=display.env, timeout=20)
        if wait_for(driver, f"return window.__cardFrames.length > {seen}", 5):
            break
        missed += 1
    else:
        raise RuntimeError("the dashboard did not open")
    frame = driver.run(f"return window.__cardFrames[{seen}]")
    driver.run(CLOSE)
    wait_for(driver, "return !document.querySelector('[data-testid=dashboard-card]')", 10)
    time.sleep(0.4)  # the card's exit and the mode going back
    return frame - pressed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
        with webdriver(env) as driver:
            driver.start(pivra)
            try:
                driver.wait_loaded()
                sign_up(driver, "bench@example.com")
                driver.run(WATCH)
                settle()
                time.sleep(2)  # the registration follows the sign-in by a moment
                first = measure(driver, display)
                times = [measure(driver, display) for _ in range(PRESSES)]
            finally:
                driver.stop()

    times.sort()
    median, p95 = median_p95(times)
    print(f"[bench] dashboard opening, first after sign-in: {first:.0f} ms")
    print(f"[bench] dashboard opening over {PRESSES} presses: median {median:.0f} ms (goal <= 100), "
          f"p95 {p95:.0f} ms (goal <= 180), min {times[0]:.0f}, max {times[-1]:.0f}")
    verdict = "within" if median <= 100 and p95 <= 180 else "OVER"
    print(f"[bench] dashboard opening: {verdict} the goal; presses that opened nothing: {missed}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
