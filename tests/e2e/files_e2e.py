#!/usr/bin/env python3
"""End-to-end test of what must never freeze the program or lose a start, in the real program under
the test's X display, on a session bus of the test's own:
  1. a FIFO read through the file service, a picture bomb (20,000 x 20,000 pixels in 50 KB) as an
     application's icon, and a file manager that never answers are each answered within a second,
     while a cheap command sent every 25 ms is answered within 100 ms every time (the page at rest
     first; a round slowed by other work on the machine is run again, up to three times);
  2. a notes file of 40 MiB saves through the file service and reads back whole;
  3. 20 starts made while the running copy is quitting each end with exactly one running copy.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_e2e import check, make_desktop, missing_prerequisite, stop, webdriver  # noqa: E402

# How long any one wait may take on a slow machine; each ends as soon as what it waits for holds.
PATIENCE = 60

# Runs one command while a cheap command is sent every 25 ms, and answers the command's outcome, how
# long it took, and the slowest answer to the cheap command meanwhile (from 200 ms before the command
# to 200 ms after it).
WHILE_PINGED = """
const done = arguments[arguments.length - 1];
const [command, args] = [arguments[0], arguments[1]];
const host = window.__PIVRA_HOST__;
(async () => {
  for (let i = 0; i < 5; i += 1) await host.invoke('plugin:app|version', {});
  let worst = 0, pings = 0, running = true;
  const pinger = (async () => {
    while (running) {
      const sent = performance.now();
      await host.invoke('plugin:app|version', {});
      worst = Math.max(worst, performance.now() - sent);
      pings += 1;
      await new Promise((r) => setTimeout(r, 25));
    }
  })();
  await new Promise((r) => setTimeout(r, 200));
  const started = performance.now();
  let outcome;
  try { outcome = {v: await host.invoke(command, args)}; } catch (e) { outcome = {e: String(e)}; }
  const took = performance.now() - started;
  await new Promise((r) => setTimeout(r, 200));
  running = false;
  await pinger;
  done({outcome, took, worst, pings});
})();
"""

# Waits until the page is at rest (its start-up work is over): 20 cheap calls in a row, 25 ms apart,
# each answered within 50 ms. Answers the slowest of the last 20.
AT_REST = """
const done = arguments[arguments.length - 1];
const host = window.__PIVRA_HOST__;
(async () => {
  const recent = [];
  const until = performance.now() + 30000;
  while (performance.now() < until) {
    const sent = performance.now();
    await host.invoke('plugin:app|version', {});
    recent.push(performance.now() - sent);
    if (recent.length > 20) recent.shift();
    if (recent.length === 20 && Math.max(...recent) < 50) break;
    await new Promise((r) => setTimeout(r, 25));
  }
  done(Math.max(...recent));
})();
"""

# A text of about 40 MiB with characters of one, two and four bytes, quotes, backslashes and line
# breaks, the same in the page and here.
UNIT = 'pivra é😀 "quoted" back\\slash\n'
UNITS = (40 << 20) // len(UNIT.encode()) + 1
SAVE_AND_READ = """
const done = arguments[arguments.length - 1];
const [unit, units] = [arguments[0], arguments[1]];
const host = window.__PIVRA_HOST__;
const text = unit.repeat(units);
const options = {baseDir: 'AppLocalData'};
(async () => {
  try {
    await host.fs.writeTextFile('notes_big.json', text, options);
    const back = await host.fs.readTextFile('notes_big.json', options);
    done({same: back === text, length: back.length});
  } catch (e) { done({e: String(e)}); }
})();
"""


def write_bomb(path, side=20000):
    """A PNG of one bit a pixel, all black: about 50 KB that a decoder makes 1.2 GB of pixels."""
    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")
    header = side.to_bytes(4, "big") * 2 + bytes([1, 0, 0, 0, 0])
    rows = zlib.compress(bytes(1 + (side + 7) // 8) * side, 9)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", rows) + chunk(b"IEND", b""))


def test_nothing_holds_the_main_thread(driver, data, file_manager_calls):
    cases = [
        ("a FIFO in place of a file", "plugin:fs|read_text_file",
         {"path": "notes_fifo.json", "options": {"baseDir": "AppLocalData"}},
         lambda outcome: "not a file" in outcome.get("e", "")),
        ("a picture bomb as an application's icon", "get_uwp_icon", {"aumid": "bomb.desktop"},
         lambda outcome: outcome == {"v": None}),
        ("a file manager that never answers", "open_file_location", {"path": os.path.join(data, "shown.txt")},
         lambda outcome: outcome == {"v": None}),
    ]
    for name, command, args, answered in cases:
        # Each of these faults held the main thread every time, for seconds; a machine loaded by
        # other work can delay any one call of a round by more than 100 ms. So the round is run
        # again, up to three times, until one is clean: a fault fails all three.
        rounds = []
        for _ in range(3):
            at_rest = driver.run_async(AT_REST)
            got = driver.run_async(WHILE_PINGED, command, args)
            rounds.append((got, at_rest))
            if got["took"] < 1000 and got["worst"] < 100:
                break
        got, at_rest = rounds[-1]
        tried = [f"{round(g['took'])} ms, slowest ping {round(g['worst'])} ms of {g['pings']} (at rest {round(r)} ms)"
                 for g, r in rounds]
        check(f"{name}: answered as it should", all(answered(g["outcome"]) for g, _ in rounds),
              repr(got["outcome"])[:300])
        check(f"{name}: answered within a second", got["took"] < 1000, "; ".join(tried))
        check(f"{name}: every ping answered within 100 ms meanwhile", got["worst"] < 100, "; ".join(tried))
    check("the file manager was asked", file_manager_calls() >= 1)


def test_a_large_notes_file(driver, data):
    got = driver.run_async(SAVE_AND_READ, UNIT, UNITS)
    check("a 40 MiB notes file saves and reads back whole", got.get("same") is True, repr(got)[:300])
    path = os.path.join(data, "notes_big.json")
    with open(path, "rb") as f:
        on_disk = f.read()
    check("the file holds exactly the text", on_disk == (UNIT * UNITS).encode(), f"{len(on_disk)} bytes")


def running_copies(pivra, data):
    """The processes of `pivra` that run with our data folder."""
    binary = os.path.realpath(pivra)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != binary:
                continue
            with open(f"/proc/{entry}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X"):
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"PIVRA_DATA_DIR={data}".encode() in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


class Copy:
    """One start of the program; `up` is set once it runs its main loop (its set-up logs its end
    there, after the handlers of the quitting signals are in place)."""

    def __init__(self, pivra, env):
        self.process = subprocess.Popen([pivra], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self.up = threading.Event()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stderr:
            if line.startswith("[boot] native setup completed"):
                self.up.set()

    def wait_up(self):
        deadline = time.time() + PATIENCE
        while time.time() < deadline and self.process.poll() is None:
            if self.up.wait(0.1):
                return True
        return False


def test_starts_during_a_quit(pivra, env, data):
    # The moment of the new start after the quit began, in ms: from at once to late in the ending.
    delays = [0, 0, 10, 20, 30, 50, 75, 100, 150, 200, 250, 300, 400, 500, 600, 700, 800, 1000, 1200, 1500]
    running = Copy(pivra, env)
    check("the first copy starts", running.wait_up())
    outcomes = []
    try:
        for delay in delays:
            running.process.send_signal(signal.SIGTERM)
            time.sleep(delay / 1000)
            started = Copy(pivra, env)
            try:
                running.process.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                pass
            up = started.wait_up()
            copies = running_copies(pivra, data)
            ok = up and started.process.poll() is None and copies == [started.process.pid]
            outcomes.append((delay, ok, started.process.poll(), len(copies)))
            stop(running.process)
            running = started
            if not ok:
                break
    finally:
        stop(running.process)
    failed = [o for o in outcomes if not o[1]]
    check(f"{len(outcomes)} starts during a quit each end with one running copy",
          len(outcomes) == len(delays) and not failed, f"(delay ms, ok, exit code, copies): {failed or outcomes[-1:]}")


def hostile_home(home):
    """A home for the program in `home` holding what stalled it: a FIFO in the data folder, a
    desktop entry whose icon is a picture bomb. Answers the data folder, the XDG variables and the
    runtime folder."""
    data = os.path.join(home, "data")
    os.makedirs(data, 0o700)
    xdg, _ = make_desktop(home)
    os.mkfifo(os.path.join(data, "notes_fifo.json"), 0o600)
    with open(os.path.join(data, "shown.txt"), "w") as f:
        f.write("shown")
    bomb = os.path.join(home, "bomb.png")
    write_bomb(bomb)
    with open(os.path.join(xdg["XDG_DATA_HOME"], "applications", "bomb.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Bomb\nExec=true\nIcon={bomb}\n")
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    return data, xdg, runtime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True)
    parser.add_argument("--file-manager", required=True, help="the silent file manager")
    args = parser.parse_args()
    missing = missing_prerequisite()
    if missing or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print(missing or "no session bus: run the test under dbus-run-session")
        return 1
    pivra = os.path.abspath(args.pivra)

    with tempfile.TemporaryDirectory() as home:
        data, xdg, runtime = hostile_home(home)
        env = dict(os.environ, PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime, **xdg)

        file_manager = subprocess.Popen([args.file_manager], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        calls = []
        ready = threading.Event()

        def read_file_manager():
            for line in file_manager.stdout:
                if line.strip() == "ready":
                    ready.set()
                elif line.strip() == "asked":
                    calls.append(line)

        threading.Thread(target=read_file_manager, daemon=True).start()
        try:
            check("the silent file manager owns its name", ready.wait(PATIENCE))
            with webdriver(dict(env, PIVRA_AUTOMATION="1")) as driver:
                driver.start(pivra)
                try:
                    driver.wait_loaded(PATIENCE)
                    test_nothing_holds_the_main_thread(driver, data, lambda: len(calls))
                    test_a_large_notes_file(driver, data)
                finally:
                    check("the program ends", driver.stop())
            test_starts_during_a_quit(pivra, env, data)
        except Exception as e:  # a broken step fails the test, it never hangs it
            check("end-to-end run", False, repr(e))
        finally:
            file_manager.stdin.close()
            stop(file_manager)
    from host_e2e import passed, failed  # noqa: E402  (the tally the checks kept)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
