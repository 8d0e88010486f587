#!/usr/bin/env python3
"""Dictation delivery in the real program: from the stop shortcut (Alt+V through XTest) to the last
character of the transcript typed into a GTK text view, for a 10 s dictation, with the back-end
stand-in answering at once. The figure includes the recorder's 120 ms wait at stop and the 300 ms
that the window dictated for gets after it is brought back. Goal: under 700 ms.

Set up as the dictation end-to-end test does (openbox, a private PulseAudio fed with speech, the
stand-in, an accessibility bus of its own: run it under dbus-run-session). The press time is taken
just before xdotool is started, so the figures include starting xdotool.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "..", "tests")
sys.path.insert(0, os.path.join(tests, "e2e"))
sys.path.insert(0, tests)
from reply_writer_e2e import TextWindow  # noqa: E402
from voice_e2e import BYTES_PER_SECOND, IDLE, answer_transcriptions, dictation_desktop, feed, start_dictation  # noqa: E402
from zones_e2e import poll, sign_up  # noqa: E402

ROUNDS = 5
# About what 10 s of speech gives.
TEXT = ("This is a dictated paragraph of about ten seconds, long enough to stand for what a user says "
        "in one go before stopping, typed into the window in front.")


def ten_seconds(audio):
    """The spoken fixture repeated to 10 s."""
    wanted = 10 * BYTES_PER_SECOND
    return (audio * (wanted // len(audio) + 1))[:wanted]


def measure(driver, display, sound, window, audio):
    if not start_dictation(display, driver, window):
        raise RuntimeError("the dictation did not start")
    if not feed(sound.fifo, audio):
        raise RuntimeError("the recording stopped taking audio")
    count = len(window.stamped)
    pressed = time.time()
    subprocess.run(["xdotool", "key", "alt+v"], env=display.env, timeout=20)
    if not poll(lambda: any(text == TEXT for _, text in window.stamped[count:]), 30):
        raise RuntimeError(f"the text was not typed: {window.text()!r}")
    done = next(stamp for stamp, text in window.stamped[count:] if text == TEXT)
    poll(lambda: driver.run(IDLE), 30)
    return (done - pressed) * 1000


class StampedWindow(TextWindow):
    """The text view, with the time each text was reported."""

    def __init__(self, *args, **kwargs):
        self.stamped = []
        super().__init__(*args, **kwargs)

    def _read(self):
        for line in self.process.stdout:
            line = line.strip()
            self.lines.append(line)
            if line.startswith("text "):
                self.stamped.append((time.time(), json.loads(line[5:])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--text-view", required=True)
    args = parser.parse_args()
    times = []
    with dictation_desktop(os.path.abspath(args.source), os.path.abspath(args.build_dir),
                           os.path.abspath(args.text_view), session="dictation-bench") as (driver, pivra, display,
                                                                                             sound, backend, recorder,
                                                                                             audio):
        answer_transcriptions(backend, TEXT)
        audio = ten_seconds(audio)
        driver.start(pivra)
        try:
            driver.wait_loaded()
            sign_up(driver, "bench@example.com")
            for _ in range(ROUNDS):
                window = StampedWindow(recorder, display.env, "")
                try:
                    times.append(measure(driver, display, sound, window, audio))
                finally:
                    window.close()
        finally:
            driver.stop()

    times.sort()
    print(f"[bench] dictation delivery, stop shortcut to the last character typed (10 s, {len(TEXT)} characters), "
          f"{ROUNDS} rounds: median {statistics.median(times):.0f} ms, min {times[0]:.0f}, max {times[-1]:.0f} "
          f"(goal < 700)")
    print(f"[bench] dictation delivery: {'within' if times[-1] < 700 else 'OVER'} the goal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
