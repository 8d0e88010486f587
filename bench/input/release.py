#!/usr/bin/env python3
"""The capture combination in the real program against the user's timing: 1,000 presses, each
letting go of Control at a random time from 30 ms before the end of the click to 900 ms after it,
with the user's own keyboard and mouse (the display's devices, apart from the synthetic device the
program copies through) and a clipboard owner that answers each request 100 ms late, so the
program's copy comes at every point of the release window.

The presses alternate between two GTK text views: one with nothing selected, where the user types
a key of their own after each press (anything the program typed arrives before it), and one whose
selection only the program's Ctrl+C copies (it keeps it out of the primary selection). Counted: the
characters that landed in either view, and the presses whose event did not carry the selection;
also the presses that did not fire (Control let go before the watcher saw the click). Prints the
load average beside the figures.

The program is built against the local sign-in stand-in, as the end-to-end tests build it, in a
build tree of its own.
"""

import argparse
import os
import random
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "..", "tests")
sys.path.insert(0, os.path.join(tests, "e2e"))
sys.path.insert(0, tests)
sys.path.insert(0, os.path.join(here, ".."))
from capture_combo_e2e import (CLOSE_MENU, MENU_OPEN, SELECTED, SlowClipboard, TextView, UserInput,  # noqa: E402
                               captures, listen)
from host_e2e import webdriver  # noqa: E402
from timing import median_p95  # noqa: E402
from zones_e2e import poll, settle, sign_up, stand_in_program  # noqa: E402

PRESSES = 1000
EARLIEST_MS, LATEST_MS = -30, 900


def load():
    return "load average " + " ".join(f"{v:.2f}" for v in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--text-view", required=True)
    parser.add_argument("--user-input", required=True)
    parser.add_argument("--slow-clipboard", required=True)
    parser.add_argument("--presses", type=int, default=PRESSES)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    print(f"[release] {args.presses} presses, seed {seed}; {load()}")

    landed, not_read, not_fired, times = 0, [], [], []
    selected_presses, dots, landed_in_empty = 0, 0, 0
    started = []
    with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
        binary = os.path.abspath(args.text_view)
        empty = TextView(binary, env, text="")
        started.append(empty)
        hidden = [TextView(binary, env, primary=False)]
        started.append(hidden[0])
        slow = SlowClipboard(os.path.abspath(args.slow_clipboard), env)
        started.append(slow)
        user = UserInput(os.path.abspath(args.user_input), env)
        try:
            with webdriver(env) as driver:
                driver.start(pivra)
                try:
                    driver.wait_loaded()
                    sign_up(driver, "release-bench@example.com")
                    settle()
                    if not listen(driver):
                        print("[release] the page never listened; nothing measured")
                        return 1
                    for press in range(args.presses):
                        release = rng.randint(EARLIEST_MS, LATEST_MS)
                        into_empty = press % 2 == 0
                        view = empty if into_empty else hidden[0]
                        slow.claim()
                        view.focus()
                        seen = len(captures(driver))
                        before = time.time()
                        user.press_with_control(release)
                        came = poll(lambda: len(captures(driver)) > seen, 5.0)  # noqa: B023
                        if came:
                            times.append((time.time() - before) * 1000)
                            # The menu the event opened takes the keyboard and lies where the next
                            # press goes.
                            poll(lambda: driver.run(MENU_OPEN), 10)
                            driver.run(CLOSE_MENU)
                            poll(lambda: not driver.run(MENU_OPEN), 10)
                        else:
                            not_fired.append(release)
                        if into_empty:
                            # The user's own key: anything the program typed arrives before it. A
                            # key that went elsewhere (the overlay taking the keyboard late) only
                            # leaves this press's count to the next one.
                            empty.focus()
                            user.run("down:period", "up:period")
                            dots += 1
                            poll(lambda: (empty.text() or "").count(".") >= dots, 3.0)  # noqa: B023
                            text = empty.text() or ""
                            dots = text.count(".")
                            if len(text) - dots > landed_in_empty:
                                print(f"[release] {len(text) - dots - landed_in_empty} character(s) landed, "
                                      f"Control let go at {release} ms")
                                landed_in_empty = len(text) - dots
                            continue
                        event = captures(driver)[seen] if came else None
                        selected_presses += 1 if came else 0
                        if event is not None and event.get("text") != SELECTED:
                            not_read.append(release)
                        if view.changes():
                            landed += max(1, len(view.text() or ""))
                            print(f"[release] the selected view changed to {view.text()!r}, Control let go at {release} ms")
                            view.close()
                            started.remove(view)
                            hidden[0] = TextView(binary, env, primary=False)
                            started.append(hidden[0])
                            poll(lambda: "ready" in hidden[0].lines, 20)
                        if (press + 1) % 100 == 0:
                            print(f"[release] {press + 1} presses; {load()}", flush=True)
                    # A last key of the user's own, after which nothing the program typed is still on
                    # its way.
                    empty.focus()
                    user.run("down:period", "up:period")
                    poll(lambda: (empty.text() or "").count(".") > dots, 3.0)
                    text = empty.text() or ""
                    landed_in_empty = len(text) - text.count(".")
                finally:
                    driver.stop()
        finally:
            for thing in started:
                thing.close()

    landed += landed_in_empty
    fired = args.presses - len(not_fired)
    median, p95 = median_p95(times) if times else (0, 0)
    print(f"[release] {args.presses} presses (Control let go {EARLIEST_MS} to {LATEST_MS} ms after the click), "
          f"{fired} fired: characters landed in the views: {landed}; presses whose selection was not read: "
          f"{len(not_read)} of {selected_presses}; presses that did not fire: {len(not_fired)} "
          f"(let go at {sorted(not_fired)[:10]}{' ...' if len(not_fired) > 10 else ''}); press to the page's event "
          f"median {median:.0f} ms, p95 {p95:.0f} ms; {load()}")
    if not_read:
        print(f"[release] selection not read with Control let go at {sorted(not_read)} ms")
    print(f"[release] goal (no character landed, every selection read): {'met' if landed == 0 and not not_read else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
