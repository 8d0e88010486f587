#!/usr/bin/env python3
"""Start-up, memory and round-trip benchmark of the native host.

Runs build/pivra and the bare WebKitGTK window (bench/host/bare_window.cpp: the same built page
from a custom scheme, one script-message handler with reply, nothing else) side by side,
interleaved, and reports for each:

  load     time from process start (taken just before the spawn) to the page's load event, read
           from the page's navigation timing (performance.timeOrigin + loadEventStart, wall clock);
  PSS      proportional memory of the whole process tree (the program and its WebKit web and
           network processes), summed from /proc/<pid>/smaps_rollup once the page has been idle
           for a while; private memory of the tree beside it, which other programs cannot move;
  round    page -> native -> page round trip of a trivial command, 1,000 calls, median and 99th
  trip     percentile. Ours: window.__PIVRA_HOST__.invoke('plugin:app|version'); the bare window: a
           postMessage to its handler, which answers with the message.

The bare window copies the size and visibility that our main window settles at (read from an
unmeasured first run of ours), so both engines paint the same surface.

Both programs run with WebDriver automation allowed (PIVRA_AUTOMATION=1, BARE_AUTOMATION=1) and a
remote-inspector address, so either is driven the same way: the program is spawned here, left alone
until the memory sample is taken, and only then does a WebKitWebDriver attach to it (--target) to
read the load time and run the round-trip loop inside the page.

The page's clocks tick in whole milliseconds (WebKit coarsens performance.now()), far too coarse for
a call of a few hundred microseconds. Each call is therefore started right on a clock edge, and
after its answer the page counts busy-loop iterations up to the next edge; with the iterations per
millisecond of recent whole ticks, that remainder gives the call's time to a few microseconds. The
idle wait up to the edge makes these calls a little slower than calls made back to back, whose
plain mean is reported beside them as a cross-check.

A benchmark reports; it does not fail the build: the exit status is 0 whether or not a goal is met,
and non-zero only when nothing could be measured.
"""

import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from proctree import end_tree, memory_kib, process_name, process_tree  # noqa: E402

LOAD_RATIO_GOAL = 1.15
PSS_EXTRA_GOAL_MB = 30.0
ROUND_TRIP_RATIO_GOAL = 1.1
ROUND_TRIP_MEDIAN_GOAL_MS = 0.5

MB = 1_000_000


# --- helpers -------------------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def percentile(values, q):
    """Nearest-rank percentile (q in 0..100) of a non-empty list."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * q // 100))
    return ordered[int(rank) - 1]


def other_webkit_processes(ours):
    """Web engine processes on the machine that are not of our tree."""
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in ours and process_name(int(entry)).startswith("WebKit"):
            count += 1
    return count


class VirtualDisplay:
    """A private Xvfb; -displayfd lets it pick a free display number and tell us which."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Driver:
    """A WebKitWebDriver attached to one already running program through its inspector address."""

    def __init__(self, target_port, log):
        port = free_port()
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{target_port}"],
                                     stdout=log, stderr=log)
        deadline = time.time() + 10
        while True:
            try:
                self.call("GET", "/status", timeout=1)
                break
            except Exception:
                if time.time() > deadline:
                    self.stop()
                    raise RuntimeError("WebKitWebDriver did not answer")
                time.sleep(0.05)

    def call(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"null")["value"]
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:400]!r}") from None

    def attach(self):
        self.session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {}}}, timeout=30)["sessionId"]
        self.call("POST", f"/session/{self.session}/timeouts", {"script": 120_000})

    def run(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args, timeout=150):
        return self.call("POST", f"/session/{self.session}/execute/async", {"script": script, "args": list(args)},
                         timeout=timeout)

    def stop(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=10)
            except Exception:
                pass
            self.session = None
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# --- in-page measurement -------------------------------------------------------------------------

NAVIGATION_JS = """
const n = performance.getEntriesByType('navigation')[0];
return {origin: performance.timeOrigin, loadStart: n ? n.loadEventStart : 0, loadEnd: n ? n.loadEventEnd : 0,
        state: document.readyState, href: location.href,
        window: {width: innerWidth, height: innerHeight, shown: document.visibilityState === 'visible'},
        files: [...document.querySelectorAll('script[src], link[href]')].map(e => e.getAttribute('src') || e.getAttribute('href'))};
"""

# Arguments: call expression, number of calls, warm-up calls; the last is WebDriver's callback.
ROUND_TRIP_JS = """
const [expression, count, warmup] = arguments;
const done = arguments[arguments.length - 1];
const call = new Function('return ' + expression);
const now = () => performance.now();
// Spins until the clock ticks over; answers the new reading and the iterations it took.
const toEdge = () => { const t = now(); let k = 0, u; while ((u = now()) === t) k++; return [u, k]; };
(async () => {
  const answer = await call();
  for (let i = 0; i < warmup; i++) await call();

  const start = now();
  for (let i = 0; i < count; i++) await call();
  const plainMean = (now() - start) / count;

  // Iterations per millisecond: a spin started on an edge lasts one whole tick. The rate moves
  // with the machine's load, so it is the median of the last few whole ticks, and one more whole
  // tick is counted after every eighth call.
  toEdge();
  const recent = [];
  for (let i = 0; i < 15; i++) recent.push(toEdge()[1]);
  const rate = () => [...recent].sort((a, b) => a - b)[recent.length >> 1];
  const rates = [];
  const samples = [];
  for (let i = 0; i < count; i++) {
    const [t0] = toEdge();
    await call();
    const [t1, left] = toEdge();
    if (i % 8 === 7) {
      recent.push(toEdge()[1]);
      recent.shift();
    }
    const perMs = rate();
    rates.push(perMs);
    samples.push(Math.max(0, Math.round(t1 - t0) - Math.min(1, left / perMs)));
  }
  rates.sort((a, b) => a - b);
  done({answer, plainMean, rateLow: rates[0], rateMedian: rates[rates.length >> 1], samples});
})().catch(e => done({error: String(e)}));
"""


class Program:
    def __init__(self, name, command, env, call_expression, expected_answer):
        self.name = name
        self.command = command
        self.env = env
        self.call_expression = call_expression
        self.expected_answer = expected_answer
        self.runs = []


def measure_once(program, args, log_dir, index):
    inspector_port = free_port()
    env = dict(os.environ, **program.env, WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector_port}")
    log_path = log_dir / f"{program.name}-{index}.log"
    with open(log_path, "w") as log:
        spawn_ms = time.time() * 1000.0
        proc = subprocess.Popen(program.command, env=env, stdout=log, stderr=log, start_new_session=True)
        memory = []
        driver = None
        try:
            # Left alone until idle: the memory sample sees the program as a user would.
            time.sleep(args.settle)
            if proc.poll() is not None:
                raise RuntimeError(f"{program.name} exited with {proc.returncode} (see {log_path})")
            tree = process_tree(proc.pid)
            memory = [(pid, process_name(pid), *memory_kib(pid)) for pid in tree]
            foreign = other_webkit_processes(set(tree))
            sampled_ms = time.time() * 1000.0

            driver = Driver(inspector_port, log)
            driver.attach()
            deadline = time.time() + 30
            while True:
                nav = driver.run(NAVIGATION_JS)
                if nav["loadStart"] > 0 or time.time() > deadline:
                    break
                time.sleep(0.05)
            if nav["loadStart"] <= 0:
                raise RuntimeError(f"{program.name}: the page never fired its load event ({nav['href']})")
            load_ms = nav["origin"] + nav["loadStart"] - spawn_ms

            rt = driver.run_async(ROUND_TRIP_JS, program.call_expression, args.calls, args.warmup)
            if "error" in rt:
                raise RuntimeError(f"{program.name}: the round-trip loop failed: {rt['error']}")
            if program.expected_answer is not None and rt["answer"] != program.expected_answer:
                raise RuntimeError(f"{program.name}: unexpected answer {rt['answer']!r}")
        finally:
            if driver:
                driver.stop()
            end_tree(proc, [(pid, name) for pid, name, *_ in memory])

    return {
        "load_ms": load_ms,
        "navigation_start_ms": nav["origin"] - spawn_ms,
        "idle_at_sample_ms": sampled_ms - (nav["origin"] + nav["loadEnd"]),
        "page_files": nav["files"],
        "window": nav["window"],
        "pss_kib": sum(pss for _, _, pss, _ in memory),
        "private_kib": sum(private for _, _, _, private in memory),
        # The programs' own processes side by side under one name; the web engine's under theirs.
        "pss_by_process": [("the program" if i == 0 else name, pss) for i, (_, name, pss, _) in enumerate(memory)],
        "other_webkit_processes": foreign,
        "round_trip_ms": rt["samples"],
        "plain_mean_ms": rt["plainMean"],
        "iterations_per_ms": {"lowest": rt["rateLow"], "median": rt["rateMedian"]},
    }


# --- report --------------------------------------------------------------------------------------

def summarize(program):
    runs = program.runs
    samples = [ms for run in runs for ms in run["round_trip_ms"]]
    by_process = {}
    for run in runs:
        for name, kib in run["pss_by_process"]:
            by_process.setdefault(name, []).append(kib * 1024 / MB)
    return {
        "runs": len(runs),
        "load_ms": statistics.median(r["load_ms"] for r in runs),
        "navigation_start_ms": statistics.median(r["navigation_start_ms"] for r in runs),
        "pss_mb": statistics.median(r["pss_kib"] * 1024 / MB for r in runs),
        "private_mb": statistics.median(r["private_kib"] * 1024 / MB for r in runs),
        "runs_beside_other_webkit": sum(1 for r in runs if r["other_webkit_processes"]),
        # Several processes of one name (none expected) are added up per run before the median.
        "pss_mb_by_process": {name: statistics.median(v) * len(v) / len(runs) for name, v in by_process.items()},
        "round_trip_median_ms": statistics.median(samples),
        "round_trip_p99_ms": percentile(samples, 99),
        "round_trip_plain_mean_ms": statistics.median(r["plain_mean_ms"] for r in runs),
        "round_trip_run_medians_ms": [statistics.median(r["round_trip_ms"]) for r in runs],
        "load_ms_runs": [r["load_ms"] for r in runs],
        "min_idle_at_sample_ms": min(r["idle_at_sample_ms"] for r in runs),
    }


def report(ours, bare):
    rows = [
        ("load event after process start (ms, median)", "load_ms", "{:.0f}"),
        ("  of which before navigation start (ms)", "navigation_start_ms", "{:.0f}"),
        ("PSS of the process tree at idle (MB, median)", "pss_mb", "{:.1f}"),
        ("  private memory of the tree (MB, median)", "private_mb", "{:.1f}"),
        ("round trip, median (ms)", "round_trip_median_ms", "{:.3f}"),
        ("round trip, 99th percentile (ms)", "round_trip_p99_ms", "{:.3f}"),
        ("round trip, mean of a plain loop (ms, cross-check)", "round_trip_plain_mean_ms", "{:.3f}"),
    ]
    width = max(len(r[0]) for r in rows) + 2
    print()
    print(f"{'':<{width}}{'pivra':>10}{'bare':>10}")
    for label, key, fmt in rows:
        print(f"{label:<{width}}{fmt.format(ours[key]):>10}{fmt.format(bare[key]):>10}")
    spread = lambda s, key: f"{min(s[key]):.0f}-{max(s[key]):.0f}" if key == "load_ms_runs" else \
        f"{min(s[key]):.3f}-{max(s[key]):.3f}"
    print(f"{'load, range over the runs (ms)':<{width}}{spread(ours, 'load_ms_runs'):>10}{spread(bare, 'load_ms_runs'):>10}")
    print(f"{'round-trip medians, range over the runs (ms)':<{width}}"
          f"{spread(ours, 'round_trip_run_medians_ms'):>12}{spread(bare, 'round_trip_run_medians_ms'):>12}")
    for name in sorted(set(ours["pss_mb_by_process"]) | set(bare["pss_mb_by_process"])):
        o = ours["pss_mb_by_process"].get(name)
        b = bare["pss_mb_by_process"].get(name)
        label = f"  PSS of {name} (MB)"
        print(f"{label:<{width}}{'-' if o is None else f'{o:.1f}':>10}{'-' if b is None else f'{b:.1f}':>10}")

    load_ratio = ours["load_ms"] / bare["load_ms"]
    pss_extra = ours["pss_mb"] - bare["pss_mb"]
    median_ratio = ours["round_trip_median_ms"] / bare["round_trip_median_ms"]
    p99_ratio = ours["round_trip_p99_ms"] / bare["round_trip_p99_ms"]
    goals = [
        (f"load time {load_ratio:.2f}x the bare window's (goal <= {LOAD_RATIO_GOAL}x)",
         load_ratio <= LOAD_RATIO_GOAL),
        (f"PSS {pss_extra:+.1f} MB over the bare window's (goal <= {PSS_EXTRA_GOAL_MB:.0f} MB)",
         pss_extra <= PSS_EXTRA_GOAL_MB),
        (f"round-trip median {median_ratio:.2f}x the bare window's (goal <= {ROUND_TRIP_RATIO_GOAL}x)",
         median_ratio <= ROUND_TRIP_RATIO_GOAL),
        (f"round-trip p99 {p99_ratio:.2f}x the bare window's (goal <= {ROUND_TRIP_RATIO_GOAL}x)",
         p99_ratio <= ROUND_TRIP_RATIO_GOAL),
        (f"round-trip median {ours['round_trip_median_ms']:.3f} ms (goal < {ROUND_TRIP_MEDIAN_GOAL_MS} ms)",
         ours["round_trip_median_ms"] < ROUND_TRIP_MEDIAN_GOAL_MS),
    ]
    print()
    for text, met in goals:
        print(f"{'met   ' if met else 'MISSED'} {text}")
    return {"load_ratio": load_ratio, "pss_extra_mb": pss_extra, "round_trip_median_ratio": median_ratio,
            "round_trip_p99_ratio": p99_ratio, "goals_met": all(met for _, met in goals)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="build folder holding pivra and pivra_bare_window")
    parser.add_argument("--dist", default=str(ROOT / "web" / "dist"), help="the built web interface")
    parser.add_argument("--runs", type=int, default=5, help="measured runs of each program (interleaved)")
    parser.add_argument("--calls", type=int, default=1000, help="round trips per run")
    parser.add_argument("--warmup", type=int, default=100, help="unmeasured calls before the round trips")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds from the spawn to the memory sample (the page loads in well under 1 s)")
    parser.add_argument("--json", help="also write every figure to this file")
    args = parser.parse_args()

    build = Path(args.build)
    pivra, bare_window = build / "pivra", build / "pivra_bare_window"
    missing = [str(p) for p in (pivra, bare_window) if not p.exists()]
    missing += [tool for tool in ("WebKitWebDriver",) if not shutil.which(tool)]
    if missing or not (Path(args.dist) / "index.html").exists():
        print(f"[bench:host] cannot measure: missing {', '.join(missing) or args.dist + '/index.html'}")
        return 2

    with open(ROOT / "config" / "app.json") as f:
        app_config = json.load(f)

    display = None
    if not os.environ.get("DISPLAY"):
        display = VirtualDisplay()
        os.environ["DISPLAY"] = display.display
        print(f"[bench:host] private virtual display {display.display}")
    runtime = None
    if not os.access(os.environ.get("XDG_RUNTIME_DIR") or "/nonexistent", os.W_OK):
        runtime = tempfile.mkdtemp(prefix="pivra-bench-runtime.")
        os.chmod(runtime, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime

    load_before = os.getloadavg()[0]
    try:
        with tempfile.TemporaryDirectory(prefix="pivra-bench-host.") as scratch:
            scratch = Path(scratch)
            (scratch / "pivra").mkdir()
            (scratch / "bare").mkdir()
            (scratch / "logs").mkdir()
            # The program registers itself with the desktop (link handler, desktop entry, start at
            # log-in): that goes into folders of the run's own, never the user's.
            homes = {"XDG_CONFIG_HOME": str(scratch / "config"), "XDG_DATA_HOME": str(scratch / "share"),
                     "XDG_CACHE_HOME": str(scratch / "cache"), "XDG_STATE_HOME": str(scratch / "state")}
            ours = Program("pivra", [str(pivra)],
                           {"PIVRA_AUTOMATION": "1", "PIVRA_DATA_DIR": str(scratch / "pivra"), **homes},
                           "window.__PIVRA_HOST__.invoke('plugin:app|version')", app_config["version"])

            # One unmeasured run of ours first: its profile is created, its files are in the page
            # cache, and it shows the size and visibility its window settles at (the window is
            # fitted to the monitor and revealed by the page), which the bare window then copies.
            window = measure_once(ours, args, scratch / "logs", "warmup")["window"]
            bare = Program("bare", [str(bare_window), "--dist", str(Path(args.dist).resolve()),
                                    "--data", str(scratch / "bare"), "--width", str(window["width"]),
                                    "--height", str(window["height"]), "--show", "1" if window["shown"] else "0"],
                           {"BARE_AUTOMATION": "1", **homes},
                           "window.webkit.messageHandlers.bare.postMessage('ping')", "ping")
            bare_window_state = measure_once(bare, args, scratch / "logs", "warmup")["window"]
            print(f"[bench:host] {args.runs} runs each, {args.calls} round trips per run; window "
                  f"{window['width']}x{window['height']}, {'shown' if window['shown'] else 'hidden'} at idle")
            if bare_window_state != window:
                print(f"note: the bare window settled at {bare_window_state}, ours at {window}")

            for i in range(args.runs):
                # Alternate which goes first, so a drift of the machine weighs on both alike.
                for program in ((ours, bare) if i % 2 == 0 else (bare, ours)):
                    run = measure_once(program, args, scratch / "logs", i)
                    program.runs.append(run)
                    rt = sorted(run["round_trip_ms"])
                    print(f"  run {i + 1} {program.name:<6} load {run['load_ms']:6.0f} ms   "
                          f"PSS {run['pss_kib'] * 1024 / MB:6.1f} MB   "
                          f"round trip median {statistics.median(rt):.3f} ms, p99 {percentile(rt, 99):.3f} ms")

            if ours.runs[0]["page_files"] != bare.runs[0]["page_files"]:
                print("note: the two programs loaded different builds of the page "
                      f"({ours.runs[0]['page_files']} and {bare.runs[0]['page_files']}); rebuild, then run again")
            summary = {"pivra": summarize(ours), "bare": summarize(bare)}
            summary["comparison"] = report(summary["pivra"], summary["bare"])
            if min(summary["pivra"]["min_idle_at_sample_ms"], summary["bare"]["min_idle_at_sample_ms"]) < 1500:
                print("note: a memory sample came less than 1.5 s after the load event; raise --settle")
            beside = summary["pivra"]["runs_beside_other_webkit"] + summary["bare"]["runs_beside_other_webkit"]
            if beside:
                print(f"note: in {beside} runs other WebKit processes were running; they share library pages, "
                      "so PSS came out lower in those runs (private memory is not affected)")
            busy = max(load_before, os.getloadavg()[0])
            if busy > os.cpu_count() / 2:
                print(f"note: the machine was busy (load average {busy:.1f} on {os.cpu_count()} cores); "
                      "the figures are noisy, run again on a quiet machine")
            if args.json:
                summary["runs"] = {"pivra": ours.runs, "bare": bare.runs}
                with open(args.json, "w") as f:
                    json.dump(summary, f, indent=1)
    finally:
        if display:
            display.stop()
        if runtime:
            shutil.rmtree(runtime, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
