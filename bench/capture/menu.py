#!/usr/bin/env python3
"""Smart capture's menu in the real program, on a private X display of 1920 x 1080 under openbox:
from the capture combination's button going down (Control already held, XTest from this process)
to the first animation frame that has the menu, 30 presses each:
  - on a GTK window with a selected sentence (goal: median <= 160 ms, p95 <= 220 ms);
  - on a window with nothing selected, where the page takes a picture of the screen before the
    menu opens (goal: median <= 300 ms, p95 <= 400 ms).
Each opening is split at the page's "magic_capture_triggered" handler: the native share (the
watcher's look, the copy of the selection, the event's way to the page) and the page share (the
text-field test, the screen picture without a selection, the render to the first frame).

The program is built against the sign-in and back-end stand-ins, as the end-to-end tests build it,
in a build tree of its own. The times are the system clock's on both sides, in milliseconds.
"""

import argparse
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "..", "tests")
sys.path.insert(0, os.path.join(tests, "e2e"))
sys.path.insert(0, tests)
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "input"))
from capture_combo_e2e import text_view_arguments  # noqa: E402
from combination import Input  # noqa: E402
from reply_writer_e2e import panels_program  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from smart_capture_e2e import MENU, SENTENCE, place  # noqa: E402
from timing import median_p95  # noqa: E402
from zones_e2e import poll, settle, sign_up  # noqa: E402

PRESSES = 30
GOALS = {True: (160, 220), False: (300, 400)}  # with a selection / without: median, p95
WATCH = """
window.__menuBench = {events: [], frames: []};
window.__PIVRA_HOST__.listen('magic_capture_triggered', e => window.__menuBench.events.push([Date.now(), e.payload.text]))
  .then(() => { window.__menuBench.listening = true; });
let shown = false;
new MutationObserver(() => {
  const menu = document.querySelector(arguments[0]);
  if (menu && !shown) requestAnimationFrame(() => window.__menuBench.frames.push(Date.now()));
  shown = !!menu;
}).observe(document.body, {childList: true, subtree: true});
"""
CLOSE = "document.querySelector(arguments[0] + ' button[aria-label=Close]')?.click()"

missed = 0


def stamps(driver):
    return driver.run("return window.__menuBench")


def press(driver, keys, window, point, selected):
    """One press on the window; answers (press, event, first frame, the event's text), or None when
    no menu showed within 5 s. The menu is closed again before the answer."""
    window.activate()
    if selected:
        window.select_all()
    seen = len(stamps(driver)["frames"])
    keys.move(*point)
    keys.control_key(True)
    time.sleep(0.1)
    pressed = time.time() * 1000
    keys.button(True)
    came = poll(lambda: len(stamps(driver)["frames"]) > seen, 5)
    keys.button(False)
    keys.control_key(False)
    if not came:
        return None
    got = stamps(driver)
    driver.run(CLOSE, MENU)
    wait_for(driver, f"return !document.querySelector('{MENU}')", 10)
    time.sleep(0.5)  # the menu's zone going back, the write view's question to the stand-in
    event = got["events"][-1]
    return pressed, event[0], got["frames"][seen], event[1]


def measure(driver, keys, window, point, selected):
    """PRESSES openings after one that is not counted (the first after arming): answers the rows
    (total, native, page) and how many got another text than the window's."""
    global missed
    # The page hands its combination to the watcher a moment after the sign-in.
    deadline = time.time() + 60
    while time.time() < deadline and not press(driver, keys, window, point, selected):
        pass
    rows, wrong = [], 0
    while len(rows) < PRESSES and missed < 10:
        got = press(driver, keys, window, point, selected)
        if not got:
            missed += 1
            continue
        pressed, event, frame, text = got
        if text != (SENTENCE if selected else ""):
            wrong += 1
        rows.append((frame - pressed, event - pressed, frame - event))
    return rows, wrong


def report(name, rows, wrong, selected):
    if not rows:
        print(f"[capture-menu] {name}: nothing measured")
        return
    total, native, page = (median_p95([row[i] for row in rows]) for i in range(3))
    goal_median, goal_p95 = GOALS[selected]
    verdict = "within" if total[0] <= goal_median and total[1] <= goal_p95 else "OVER"
    print(f"[capture-menu] {name}, press to the menu's first frame over {len(rows)} presses: "
          f"median {total[0]:.0f} ms (goal <= {goal_median}), p95 {total[1]:.0f} ms (goal <= {goal_p95}): {verdict}")
    print(f"[capture-menu] {name}, native share (press to the page's event): median {native[0]:.0f} ms, "
          f"p95 {native[1]:.0f} ms; page share (event to the frame): median {page[0]:.0f} ms, p95 {page[1]:.0f} ms; "
          f"presses with another text than the window's: {wrong}")


def main():
    parser = argparse.ArgumentParser()
    text_view_arguments(parser)
    args = parser.parse_args()
    results = {}
    with panels_program(os.path.abspath(args.source), os.path.abspath(args.build_dir),
                        os.path.abspath(args.text_view)) as (driver, pivra, display, backend, windows):
        keys = Input(display.env["DISPLAY"])
        driver.start(pivra)
        try:
            driver.wait_loaded()
            sign_up(driver, "capture-menu-bench@example.com")
            settle()
            driver.run(WATCH, MENU)
            if not wait_for(driver, "return window.__menuBench.listening === true", 20):
                print("[capture-menu] the page never listened; nothing measured")
                return 1
            for selected, text in [(True, SENTENCE), (False, "")]:
                window = windows(text)
                poll(lambda: window.window() is not None, 20)  # noqa: B023
                results[selected] = measure(driver, keys, window, place(window), selected)
                window.close()
        finally:
            driver.stop()
            keys.close()

    print(f"[capture-menu] load average at the end: {' '.join(f'{n:.1f}' for n in os.getloadavg())}")
    for selected, name in [(True, "with a selection"), (False, "without a selection (screen picture)")]:
        report(name, *results.get(selected, ([], 0)), selected)
    print(f"[capture-menu] presses that opened no menu: {missed}")
    return 0

if __name__ == "__main__":
    sys.exit(main())
