#!/usr/bin/env python3
"""End-to-end test of the dashboard in the real program: its shortcut, pressed through XTest on an
X display of the test's own, opens the dashboard; while it is open every click reaches the page
and none the X client below; its close button gives the clicks back to the client below.

The program is built against the local sign-in stand-in in a build tree of its own, as the zones
test does, since the overlay shell mounts only for a signed-in user.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from host_e2e import check  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import click_until, page_presses_at, poll, run_with_recorder, settle, sign_up  # noqa: E402

CARD = "document.querySelector('[data-testid=dashboard-card]')"
RECORD_PRESSES = """
window.__pagePresses = [];
document.addEventListener('mousedown', e => window.__pagePresses.push([e.screenX, e.screenY]), true);
"""
CENTRE_OF = """
const r = document.querySelector(arguments[0]).getBoundingClientRect();
return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
"""


def press_shortcut(display, keys):
    subprocess.run(["xdotool", "key", keys], env=display.env, timeout=20)


def open_dashboard(driver, display):
    """Presses the dashboard shortcut until the card is there; the registration follows the
    sign-in by a moment."""
    for _ in range(20):
        press_shortcut(display, "alt+h")
        if wait_for(driver, f"return !!{CARD}", 1):
            return True
    return False


def centre_when_still(driver, css, seconds=10):
    """The centre of an element once the card's opening animation has come to rest."""
    deadline = time.time() + seconds
    last = None
    while time.time() < deadline:
        now = driver.run(CENTRE_OF, css)
        if now == last:
            return now
        last = now
        time.sleep(0.3)
    return last


def run_scenario(driver, pivra, display, recorder):
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver, "dashboard@example.com")
        settle()
        driver.run(RECORD_PRESSES)

        check("the dashboard shortcut pressed through XTest shows the dashboard", open_dashboard(driver, display))
        settle()

        heading = centre_when_still(driver, "[data-testid=dashboard-card] h1")
        corner = (30, 30)
        check("a click on the card reaches the page",
              click_until(display, heading, lambda: page_presses_at(driver, heading) >= 1),
              driver.run("return window.__pagePresses"))
        before, page_before = len(recorder.presses()), page_presses_at(driver, heading)
        display.click(*heading)
        check("and so does the next, and not the client below",
              poll(lambda: page_presses_at(driver, heading) > page_before, 5) and len(recorder.presses()) == before, recorder.presses()[before:])

        close = centre_when_still(driver, "[aria-label='Close Dashboard']")
        # A loaded machine can take the first click before the page has the button's place.
        check("the close button closes the dashboard",
              click_until(display, close, lambda: driver.run(f"return !{CARD}"), 30))
        settle()

        for point in (heading, corner):
            passed_before = recorder.presses_at(point)
            check(f"after closing, a click at {point} passes through to the client below",
                  click_until(display, point, lambda: recorder.presses_at(point) > passed_before), recorder.lines[-3:])
    finally:
        driver.stop()


def main():
    return run_with_recorder("dashboard end-to-end", run_scenario)


if __name__ == "__main__":
    sys.exit(main())
