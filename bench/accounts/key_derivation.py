#!/usr/bin/env python3
"""Sign-in with accounts on this device: the key derivation alone, in the program's real web view.

Starts build/pivra (a build without cloud settings) on the current display through
WebKitWebDriver, with a data folder of its own, and times the derivation a sign-in makes
(PBKDF2-SHA-256, 600,000 iterations, WebCrypto) a few times. A 5 ms timer runs meanwhile: its
longest pause shows whether the page stayed responsive while the derivation ran.

A benchmark reports; it does not fail the build: the exit status is 0 whether or not the goal is
met, and non-zero only when nothing could be measured.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from host_e2e import main_window_map_state, webdriver  # noqa: E402

GOAL_MS = 600
RUNS = 5

MEASURE = """
const done = arguments[arguments.length - 1];
let last = performance.now(), longest = 0;
const tick = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 5);
const started = performance.now();
crypto.subtle.importKey('raw', new TextEncoder().encode('a password of ordinary length'), 'PBKDF2', false, ['deriveBits'])
  .then(key => crypto.subtle.deriveBits(
    {name: 'PBKDF2', hash: 'SHA-256', salt: crypto.getRandomValues(new Uint8Array(16)), iterations: 600000}, key, 256))
  .then(() => { const ms = performance.now() - started; clearInterval(tick); done({ms, longest}); },
        e => { clearInterval(tick); done({error: String(e)}); });
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True)
    args = parser.parse_args()
    if not shutil.which("WebKitWebDriver"):
        print("key derivation: WebKitWebDriver is missing")
        return 1
    results = []
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime:
        os.chmod(runtime, 0o700)
        env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime)
        with webdriver(env) as driver:
            driver.start(args.pivra)
            try:
                driver.wait_loaded()
                # Measured as a user signs in: with the dialog on screen. A page whose window is
                # still hidden has its timers slowed down, which would hide the figure asked for.
                deadline = time.time() + 20
                while main_window_map_state() != "IsViewable" and time.time() < deadline:
                    time.sleep(0.1)
                time.sleep(1)
                for _ in range(RUNS):
                    result = driver.run_async(MEASURE)
                    if "ms" not in result:
                        print(f"key derivation: {result}")
                        return 1
                    results.append(result)
            finally:
                driver.stop()
    times = [r["ms"] for r in results]
    pause = max(r["longest"] for r in results)
    median = statistics.median(times)
    print(f"key derivation (PBKDF2-SHA-256, 600000 iterations) in the web view, {RUNS} runs: "
          f"median {median:.0f} ms, slowest {max(times):.0f} ms (goal under {GOAL_MS} ms: "
          f"{'met' if max(times) < GOAL_MS else 'MISSED'}); longest pause of a 5 ms timer meanwhile {pause:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
