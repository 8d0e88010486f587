#!/usr/bin/env python3
"""The crop of the capture overlay in the real program: from the end of the drag to the cropped
picture ready (crop and ask shows it), at the screen's full size.

Starts build/pivra (a build without cloud settings) on the current display (scripts/bench.sh
provides a private one of 1920 x 1080) through WebKitWebDriver, signs a user up on this device, and
then, RUNS times for each case: opens smart capture from the guide orb, picks "Crop Selected Area &
Ask AI", and drags over the frozen screen with the page's own mouse events. The time runs from just
before the release to the frame in which crop and ask holds the picture. The cases: the whole
screen and a 600 x 400 region, each released half a second after the frozen screen showed (as a
hand drags) and released as soon as it showed (the decoding of the screen, which starts when the
overlay opens, may then still be running).

A benchmark reports; it does not fail the build: the exit status is 0, and non-zero only when
nothing could be measured.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests"))
from host_e2e import webdriver  # noqa: E402
from zones_e2e import poll, sign_up  # noqa: E402

RUNS = 10
OVERLAY = "[data-testid=capture-overlay]"
PANEL = "[data-testid=crop-and-ask]"
CLICK = """
const [css, text] = arguments;
// A shortcut entry's text goes on with its key combination: its label starts it.
const found = [...document.querySelectorAll(css)].find(e => !text || e.textContent.trim().startsWith(text)
  || e.getAttribute('aria-label') === text || e.title === text);
if (!found) return false;
found.click();
return true;
"""
SHOWN = "return !!document.querySelector(arguments[0])"
# Drags over the frozen screen with the page's own mouse events and notes the release time and the
# frame in which crop and ask holds the picture.
DRAG = """
const [from, to] = arguments;
const surface = document.querySelector('[data-testid=capture-overlay]');
const fire = (type, [x, y]) => surface.dispatchEvent(new MouseEvent(type, {bubbles: true, clientX: x, clientY: y, button: 0}));
window.__crop = {};
const seen = new MutationObserver(() => {
  if (!document.querySelector('[data-testid=crop-and-ask] img')) return;
  seen.disconnect();
  requestAnimationFrame(() => { window.__crop.ready = performance.now(); });
});
seen.observe(document.body, {childList: true, subtree: true});
fire('mousedown', from);
fire('mousemove', to);
window.__crop.released = performance.now();
fire('mouseup', to);
"""


def press(driver, css, text, reached, seconds=30):
    """Clicks the element (by the page) until `reached` holds."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if driver.run(CLICK, css, text) and poll(reached, 3):
            return True
        time.sleep(0.2)
    return False


def one_crop(driver, region, wait):
    """Milliseconds from the release to the picture shown, or None when the flow did not run."""
    if not press(driver, "#guide-orb-button", "", lambda: driver.run(SHOWN, "#guide-orb-shortcuts-panel")
                 or driver.run("return !!document.querySelector('[role=dialog][aria-label=\"Quick Access\"]')")):
        return None
    driver.run(CLICK, "button", "Shortcuts")
    if not press(driver, "button", "Smart Capture", lambda: driver.run(SHOWN, '[data-testid="smart-capture-menu"]')):
        return None
    if not press(driver, "button", "Crop Selected Area & Ask AI", lambda: driver.run(SHOWN, OVERLAY)):
        return None
    time.sleep(wait)
    driver.run(DRAG, region[0], region[1])
    if not poll(lambda: driver.run("return window.__crop.ready !== undefined"), 30):
        return None
    spent = driver.run("return window.__crop.ready - window.__crop.released")
    driver.run(f"document.querySelector('{PANEL} button[aria-label=\"Close\"]').click()")
    poll(lambda: not driver.run(SHOWN, PANEL), 10)
    return spent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True)
    parser.add_argument("--runs", type=int, default=RUNS)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as home:
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=os.path.join(home, "data"), XDG_RUNTIME_DIR=runtime,
                   XDG_DATA_HOME=os.path.join(home, "share"), XDG_CONFIG_HOME=os.path.join(home, "config"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        with webdriver(env) as driver:
            driver.start(args.pivra)
            try:
                driver.wait_loaded(60)
                sign_up(driver, "crop@example.com")
                width, height = driver.run("return [window.innerWidth, window.innerHeight]")
                cases = [(f"the whole screen ({width} x {height})", ((0, 0), (width, height))),
                         ("a 600 x 400 region", ((300, 200), (900, 600)))]
                results = []
                for label, region in cases:
                    for wait, when in ((0.5, "released 0.5 s after the frozen screen showed"),
                                       (0.0, "released as soon as it showed")):
                        load = os.getloadavg()[0]
                        times = [t for t in (one_crop(driver, region, wait) for _ in range(args.runs)) if t is not None]
                        results.append((label, when, times, load, os.getloadavg()[0]))
            finally:
                driver.stop()
    if not any(times for _, _, times, _, _ in results):
        print("[crop] nothing could be measured")
        return 1
    print(f"[crop] the drag's release to the cropped picture shown in crop and ask, {args.runs} runs each")
    for label, when, times, before, after in results:
        if not times:
            print(f"[crop] {label}, {when}: not measured")
            continue
        ordered = sorted(times)
        p95 = ordered[min(len(ordered) - 1, round(0.95 * (len(ordered) - 1)))]
        print(f"[crop] {label}, {when}: median {statistics.median(times):.0f} ms, p95 {p95:.0f} ms, "
              f"slowest {max(times):.0f} ms ({len(times)} runs; load average {before:.1f} -> {after:.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
