#!/usr/bin/env python3
"""End-to-end test of the guide orb in the real program: a click on the orb, made through XTest on
an X display of the test's own, opens its quick-access panel; a click on the desktop outside every
zone reaches the X client below and closes the panel through the host's click-away event.

The program is built against the local sign-in stand-in in a build tree of its own, as the zones
test does, since the overlay shell mounts only for a signed-in user.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dashboard_e2e import centre_when_still  # noqa: E402
from host_e2e import check  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import click_until, poll, run_with_recorder, sign_up  # noqa: E402

PANEL_OPEN = "return !!document.getElementById('guide-orb-shortcuts-panel')"
DESKTOP = (200, 200)


def run_scenario(driver, pivra, display, recorder):
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver, "orb@example.com")
        check("the guide orb is shown", wait_for(driver, "return !!document.getElementById('guide-orb-button')"))
        orb = centre_when_still(driver, "#guide-orb-button")

        # The orb takes clicks once its zone has reached the host: until then a click passes below.
        check("a click on the orb opens the quick-access panel",
              click_until(display, orb, lambda: driver.run(PANEL_OPEN), 30),
              driver.run("return document.body.innerText.slice(0, 300)"))
        check("the panel shows its menu", wait_for(driver, "return document.getElementById("
                                                          "'guide-orb-shortcuts-panel').innerText.includes('Shortcuts')"))

        passed_before = recorder.presses_at(DESKTOP)
        # The click-away is armed a moment after the panel opens: a click before then changes nothing.
        check("a click on the desktop outside the zones closes the panel",
              click_until(display, DESKTOP, lambda: not driver.run(PANEL_OPEN), 30, hold=0.3))
        check("that click went through to the client below",
              poll(lambda: recorder.presses_at(DESKTOP) > passed_before, 10), recorder.lines[-3:])

        check("the orb opens the panel again, at its menu",
              click_until(display, orb, lambda: driver.run(PANEL_OPEN), 30))
    finally:
        driver.stop()


def main():
    return run_with_recorder("guide orb end-to-end", run_scenario)


if __name__ == "__main__":
    sys.exit(main())
