#!/usr/bin/env python3
"""The reply writer's Magic Type and crop and ask in the real program, on a private X display with
openbox, signed in against the sign-in stand-in and answered at once by the back-end stand-in:

  - Magic Type: the click on the button to the first typed character arriving in the GTK window
    (goal for the typing command leaving the page: median <= 380 ms, the writer's 300 ms wait plus
    the activation of the window seen; the figure here is that plus the typing's own delivery);
  - crop and ask: the click on Ask to the first frame with the answer, for a 1,000 x 600 region
    (goal: median <= 120 ms).

The clicks are timed by the page (epoch milliseconds of the click event), the answer by its first
frame, the typed text by the test's clock when the window reports it (the same system clock), so
the figures leave out xdotool's start. The page's host object cannot be wrapped: it is frozen. The program is built as the end-to-end tests build it.
"""

import argparse
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "..", "tests")
sys.path.insert(0, os.path.join(tests, "e2e"))
sys.path.insert(0, tests)
from reply_writer_e2e import MESSAGE, TextWindow, open_menu, open_writer, panels_program, shown  # noqa: E402
from zones_e2e import click_on, drag_until, poll, settle, sign_up  # noqa: E402

ROUNDS = 10
# The click on a button (by its title), the first frame with crop and ask's answer, and what the
# page does in between: every picture encoded and every request, in epoch milliseconds.
WATCH = """
const now = () => performance.timeOrigin + performance.now();
window.__marks = {clicks: [], answers: [], encodes: [], requests: []};
document.addEventListener('click', e => {
  const b = e.target.closest('button');
  if (b) window.__marks.clicks.push([b.title || b.textContent.trim(), now()]);
}, true);
new MutationObserver(() => {
  const card = document.querySelector('[data-testid=crop-answer] .note-content');
  if (card && !card.__seen) {
    card.__seen = true;
    const seen = now();
    requestAnimationFrame(() => window.__marks.answers.push([seen, now()]));
  }
}).observe(document.body, {childList: true, subtree: true});
const encode = HTMLCanvasElement.prototype.toDataURL;
HTMLCanvasElement.prototype.toDataURL = function (...args) {
  const start = now();
  const url = encode.apply(this, args);
  window.__marks.encodes.push({start, end: now(), type: args[0], size: url.length, width: this.width, height: this.height});
  return url;
};
const send = window.fetch;
window.fetch = function (input, init) {
  const record = {start: now(), url: String(input), size: typeof init?.body === 'string' ? init.body.length : 0};
  window.__marks.requests.push(record);
  return send.call(this, input, init).then(response => { record.end = now(); return response; });
};
"""
MAGIC = "Type draft automatically at active system cursor focus point"


def marks(driver):
    return driver.run("return window.__marks")


class TimedWindow(TextWindow):
    """The text window, with the test's clock at each line it prints."""

    def _read(self):
        self.times = []
        for line in self.process.stdout:
            self.times.append(time.time() * 1000)
            self.lines.append(line.strip())


def magic_type_once(driver, display, backend, windows):
    backend.script([])  # the menu's reply check gets the stand-in's own answer, not the draft
    window = windows(MESSAGE)
    poll(lambda: window.window() is not None, 20)
    if not open_menu(display, driver, window):
        raise RuntimeError("the menu did not open")
    open_writer(display, driver, backend)
    if not click_on(display, driver, "button", MAGIC, lambda: window.text() is not None):
        raise RuntimeError(f"Magic Type typed nothing: {window.lines} "
                           f"{driver.run('return document.body.innerText.slice(0, 400)')}")
    clicked = [c[1] for c in marks(driver)["clicks"] if c[0] == MAGIC][-1]
    typed = next(t for t, line in zip(window.times, window.lines) if line.startswith("text "))
    poll(lambda: not driver.run("return !!document.querySelector('[data-testid=smart-reply-assistant]')"), 20)
    window.close()
    return typed - clicked


def crop_once(driver, display, windows):
    blank = windows("")
    poll(lambda: blank.window() is not None, 20)
    if not open_menu(display, driver, blank, with_text=False):
        raise RuntimeError("the menu did not open")
    click_on(display, driver, "button", "Crop Selected Area & Ask AI", shown(driver, '[data-testid="capture-overlay"]'))
    if not drag_until(display, (100, 100), (1100, 700), shown(driver, '[data-testid="crop-and-ask"]')):
        raise RuntimeError("crop and ask did not open")
    before = len(marks(driver)["answers"])
    if not click_on(display, driver, "button", "Ask AI", lambda: len(marks(driver)["answers"]) > before):
        raise RuntimeError("no answer showed")
    m = marks(driver)
    clicked = [c[1] for c in m["clicks"] if c[0] == "Ask AI"][-1]
    shown_at, answered = m["answers"][-1]
    driver.run("document.querySelector('#crop-and-ask button[aria-label=Close]').click()")
    blank.close()
    sent = next(r for r in m["requests"] if r["start"] >= clicked and "crop" in r["url"].lower())
    # The region is encoded as the panel opens, so its JPEG is done before the click here. On this
    # display (no compositor) every round's region holds the same pixels, and the panel reuses the
    # picture it prepared in the first round: that round is reported apart.
    encoded = [e for e in m["encodes"] if e["type"] == "image/jpeg" and e["end"] <= sent["start"]][-1]
    return answered - clicked, {
        "JPEG encode done, from the click (negative: before it)": encoded["end"] - clicked,
        "JPEG encode": encoded["end"] - encoded["start"],
        "click to the request (token)": sent["start"] - clicked,
        "request to its answer": sent["end"] - sent["start"],
        "answer to the card (render)": shown_at - sent["end"],
        "card to its frame": answered - shown_at,
        "sent JSON, KB": sent["size"] / 1024,
        "JPEG data URL, KB": encoded["size"] / 1024,
    }


def report(name, times, goal):
    times.sort()
    median = statistics.median(times)
    verdict = "within" if median <= goal else "OVER"
    print(f"[bench] {name} over {len(times)} rounds: median {median:.0f} ms (goal <= {goal}), "
          f"min {times[0]:.0f}, max {times[-1]:.0f}: {verdict} the goal")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--text-view", required=True, help="the GTK window that holds a selected text")
    args = parser.parse_args()
    with panels_program(os.path.abspath(args.source), os.path.abspath(args.build_dir), os.path.abspath(args.text_view),
                        TimedWindow) as (driver, pivra, display, backend, windows):
        driver.start(pivra)
        try:
            driver.wait_loaded()
            sign_up(driver, "bench-panels@example.com")
            settle()
            driver.run(WATCH)
            typing = [magic_type_once(driver, display, backend, windows) for _ in range(ROUNDS)]
            backend.script([])
            rounds = [crop_once(driver, display, windows) for _ in range(ROUNDS)]
        finally:
            driver.stop()

    report("Magic Type, click to the first character in the window", typing, 380)
    report("crop and ask, Ask to the answer shown (1,000 x 600)", [total for total, _ in rounds], 120)
    print(f"[bench]   first round (its picture prepared as the panel opened): {rounds[0][0]:.0f} ms")
    for phase in rounds[0][1]:
        print(f"[bench]   of which {phase}: median {statistics.median(parts[phase] for _, parts in rounds):.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
