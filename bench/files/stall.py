#!/usr/bin/env python3
"""The main thread's longest stall while the program meets what used to freeze it, in the test host
(the real shell, commands and file service, with a probe of its main thread) under WebDriver, on a
session bus with a file manager that never answers:

  - a FIFO read through the file service, a 20,000 x 20,000 picture bomb as an application's icon,
    a file manager that never answers (open_file_location);
  - files of 20 and 40 MiB written and read through the file service and the page's channel;
  - and, to compare, a cheap command alone.

A cheap command is sent every 25 ms meanwhile. It reads the probe: a 5 ms timer on the main
thread, whose longest gap since the last reading is how long the main thread was held, and the
processor time the main thread has used. Each case runs ROUNDS times, the page at rest before each;
printed are the median and the worst of the rounds' longest stall (goal: under 50 ms), the slowest
ping as the page saw it, the main thread's processor time over the round (the window of the
command and 400 ms around it, pings included), the command's own time, and the load average of the
machine (other work on it stalls every thread alike).

    dbus-run-session -- python3 bench/files/stall.py --build build
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
from files_e2e import AT_REST, hostile_home  # noqa: E402
from host_e2e import stop, webdriver  # noqa: E402

ROUNDS = 5
GOAL_MS = 50

# The command, with the probe read every 25 ms from 200 ms before it to 200 ms after it. The text of
# a write is made before the window opens, so the figure is the host's, not the page's making of it.
WHILE_PROBED = """
const done = arguments[arguments.length - 1];
const [command, args, mib] = [arguments[0], arguments[1], arguments[2]];
const host = window.__PIVRA_HOST__;
if (mib) args.data = 'pivra é😀 "quoted"\\n'.repeat(Math.ceil(mib * 1048576 / 22));
(async () => {
  const before = await host.invoke('take_main_thread_stall', {});
  let stall = 0, ping = 0, running = true;
  const prober = (async () => {
    while (running) {
      const sent = performance.now();
      stall = Math.max(stall, (await host.invoke('take_main_thread_stall', {})).stall);
      ping = Math.max(ping, performance.now() - sent);
      await new Promise((r) => setTimeout(r, 25));
    }
  })();
  await new Promise((r) => setTimeout(r, 200));
  const started = performance.now();
  let error = null;
  try { await host.invoke(command, args); } catch (e) { error = String(e).slice(0, 200); }
  const took = performance.now() - started;
  await new Promise((r) => setTimeout(r, 200));
  running = false;
  await prober;
  const after = await host.invoke('take_main_thread_stall', {});
  stall = Math.max(stall, after.stall);
  done({stall, ping, took, error, cpu: after.cpu - before.cpu});
})();
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    host = os.path.abspath(os.path.join(args.build, "pivra_test_host"))
    silent = os.path.abspath(os.path.join(args.build, "pivra_silent_file_manager"))

    with tempfile.TemporaryDirectory() as home:
        data, xdg, runtime = hostile_home(home)
        env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime, **xdg)

        file_manager = subprocess.Popen([silent], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = threading.Event()
        threading.Thread(target=lambda: [ready.set() for line in file_manager.stdout if line.strip() == "ready"],
                         daemon=True).start()
        local = {"options": {"baseDir": "AppLocalData"}}
        cases = [
            ("a cheap command alone", "plugin:app|version", {}, 0),
            ("a FIFO read", "plugin:fs|read_text_file", dict(local, path="notes_fifo.json"), 0),
            ("a picture bomb as an icon", "get_uwp_icon", {"aumid": "bomb.desktop"}, 0),
            ("a file manager that never answers", "open_file_location", {"path": os.path.join(data, "shown.txt")}, 0),
            ("a 20 MiB write", "plugin:fs|write_text_file", dict(local, path="big.json"), 20),
            ("a 20 MiB read", "plugin:fs|read_text_file", dict(local, path="big.json"), 0),
            ("a 40 MiB write", "plugin:fs|write_text_file", dict(local, path="big.json"), 40),
            ("a 40 MiB read", "plugin:fs|read_text_file", dict(local, path="big.json"), 0),
        ]
        try:
            if not ready.wait(30):
                print("[files] the silent file manager did not come up (is there a session bus?)")
                return 1
            with webdriver(env) as driver:
                driver.start(host)
                driver.wait_loaded(60)
                print(f"[files] main-thread stall, {ROUNDS} rounds each (goal: under {GOAL_MS} ms)")
                print(f"{'case':36} {'stall median':>12} {'stall worst':>11} {'ping worst':>10} {'main cpu':>9} "
                      f"{'command':>9}  load")
                for name, command, arguments, mib in cases:
                    rounds = []
                    for _ in range(ROUNDS):
                        driver.run_async(AT_REST)
                        rounds.append(driver.run_async(WHILE_PROBED, command, arguments, mib))
                    stalls = [r["stall"] for r in rounds]
                    errors = {r["error"] for r in rounds if r["error"]}
                    verdict = "ok" if max(stalls) < GOAL_MS else "OVER"
                    print(f"{name:36} {statistics.median(stalls):10.0f}ms {max(stalls):9.0f}ms "
                          f"{max(r['ping'] for r in rounds):8.0f}ms {statistics.median(r['cpu'] for r in rounds):7.0f}ms "
                          f"{statistics.median(r['took'] for r in rounds):7.0f}ms"
                          f"  {os.getloadavg()[0]:.1f}  {verdict}" + (f"  ({'; '.join(errors)})" if errors else ""))
                driver.stop()
        finally:
            file_manager.stdin.close()
            stop(file_manager)
    return 0


if __name__ == "__main__":
    sys.exit(main())
