#!/usr/bin/env python3
"""Two processes of the instance host: later starts hand their argument list to the first and end
with exit code 0, without a display; the first announces "single-instance" and brings its window
forward only after the reveal. A first instance killed outright leaves nothing that blocks the next."""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

LINK = "pivra://auth?id_token=test-only-value"
failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else " " + detail))
    if not condition:
        failures.append(name)


class Record:
    def __init__(self, path):
        self.path = path
        self.seen = 0

    # Long enough for a loaded machine; the wait ends at the line.
    def next(self, event, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = open(self.path).read().splitlines() if os.path.exists(self.path) else []
            while self.seen < len(lines):
                entry = json.loads(lines[self.seen])
                self.seen += 1
                if entry["event"] == event:
                    return entry
            time.sleep(0.05)
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="pivra-instances-") as root:
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        # With the tray: where no StatusNotifier host runs it must still build (as a status icon).
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, PIVRA_DATA_DIR=os.path.join(root, "data"),
                   PIVRA_TEST_RECORD=os.path.join(root, "record.jsonl"), PIVRA_TEST_TRAY="1")
        record = Record(env["PIVRA_TEST_RECORD"])
        # Later starts get no display at all: the hand-over must not need one.
        headless = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

        def second_start(*args):
            try:
                return subprocess.run([options.host, *args], env=headless, timeout=60,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
            except subprocess.TimeoutExpired:
                return "timeout"

        def start_first(*args):
            process = subprocess.Popen([options.host, *args], env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return process, record.next("ready")

        first, ready = start_first(LINK)
        try:
            check("the first start runs", ready is not None)
            check("the first start's one link is its launch deep link",
                  ready is not None and ready["launch_link"] == [LINK])

            check("a second start with a link exits 0", second_start(LINK) == 0)
            event = record.next("single-instance")
            check("it sends [argv0, link] before the reveal",
                  event is not None and event["payload"] == [options.host, LINK])
            check("the window stays hidden before the reveal", event is not None and not event["visible"])

            check("a second start without arguments exits 0", second_start() == 0)
            event = record.next("single-instance")
            check("it sends [argv0]", event is not None and event["payload"] == [options.host])

            first.stdin.write(b"reveal\n")
            first.stdin.flush()
            check("the page's reveal arrives", record.next("revealed") is not None)
            check("a second start after the reveal exits 0", second_start(LINK) == 0)
            event = record.next("single-instance")
            check("it sends [argv0, link] after the reveal",
                  event is not None and event["payload"] == [options.host, LINK])
            check("the window is shown after the reveal", event is not None and event["visible"])

            # Killed outright: the socket file stays behind, the lock goes with the process.
            first.send_signal(signal.SIGKILL)
            first.wait(timeout=10)
            first, ready = start_first()
            check("after a crash the next start runs as the first", ready is not None)
            check("and takes hand-overs", second_start("x") == 0 and record.next("single-instance") is not None)

            # The hand-over's size limit binds a hand-over, never a start that is the first.
            first.kill()
            first.wait(timeout=10)
            long_args = ["--note=" + "x" * 100_000, "y" * 50_000]
            first, ready = start_first(*long_args)
            check("a first start with a long argument list runs", ready is not None)
            for name, args, code in [("a short one", ["z" * 1000], 0),
                                     ("one past the hand-over's limit", long_args, 1)]:
                check(f"a later start with {name} exits {code}", second_start(*args) == code)
            event = record.next("single-instance")
            check("only the short one reached the first",
                  event is not None and event["payload"] == [options.host, "z" * 1000]
                  and record.next("single-instance", timeout=1) is None)
        finally:
            first.kill()
            first.wait(timeout=10)

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
