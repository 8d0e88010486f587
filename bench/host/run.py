#!/usr/bin/env python3
"""Start-up, memory and round-trip benchmark of the native host, beside the bare web engine.

Runs, one at a time and interleaved, on one display:

  ours          build/pivra with a profile where nobody has signed in: the sign-in page;
  bare, page    the bare WebKitGTK window (bench/host/bare_window.cpp: the same built page from a
                custom scheme, one script-message handler with reply, nothing else) showing our
                page over the whole monitor, as our overlay is shown;
  bare, blank   the same window with a blank page: the engine's own floor;
  ours, in      build/pivra with a profile signed in on this device: the overlay of a user at rest.

and reports for each:

  shown        from process start (taken just before the spawn) to the window being mapped, to
               its first frame with something in it, and to its first frame showing what it
               settles on, all seen from outside the program by bench/host/frame_watch.cpp
               (XDamage on the window, its pixels read back). The goal is weighed on the last: a
               window that the X server maps before its program has drawn anything is filled
               with opaque black, which is "something" (the bare window's first frame is that
               black, a few milliseconds after its map), and a page may fade in over frames of
               its own. "Settles on" is the picture the window holds at the memory sample
               (--settle seconds later), give or take a caret; the first frame counts from which
               every later frame held it. A page's load event says nothing of when the user
               sees it: our window is revealed by the page once the sign-in state is known. The
               page's load event is printed beside them;
  memory       PSS and private memory of the whole process tree (the program and its WebKit web
               and network processes) from /proc/<pid>/smaps_rollup, --settle seconds after the
               first frame. Both move when any other process maps the engine's libraries (a
               page shared with another process is neither private nor wholly ours), so a sample
               is taken only once no other process on the machine maps them, waiting up to
               --quiet-wait seconds; a sample taken beside one is left out of the figures and
               the run says so;
  round trip   page -> native -> page of a trivial command, 1,000 calls, median and 99th
               percentile (ours on the sign-in page, and the bare window with our page: its
               handler answers the message).

A run counts only when its window was shown at the monitor's size: mapped at that size, and the
page visible at it when asked. A program without such a run, or a comparison without valid runs of
both sides, gives no result, and no verdict is printed for it.

Both programs run with WebDriver automation allowed (PIVRA_AUTOMATION=1, BARE_AUTOMATION=1) and a
remote-inspector address; a WebKitWebDriver attaches (--target) only after the memory sample, to
read the page's state and run the round trips. Before the runs, our program is started once on the
second profile and an account is made through its sign-in dialog.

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
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from proctree import end_tree, engine_processes_outside, memory_kib, process_name, process_tree  # noqa: E402
from webview import Driver, FrameWatch, VirtualDisplay, free_port, sign_in_profile, spawn  # noqa: E402

FIRST_FRAME_RATIO_GOAL = 1.05
PSS_EXTRA_GOAL_MB = 30.0
ROUND_TRIP_RATIO_GOAL = 1.1
ROUND_TRIP_MEDIAN_GOAL_MS = 0.5

MB = 1_000_000


# --- helpers -------------------------------------------------------------------------------------

def percentile(values, q):
    """Nearest-rank percentile (q in 0..100) of a non-empty list."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * q // 100))
    return ordered[int(rank) - 1]


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


# --- in-page measurement -------------------------------------------------------------------------

NAVIGATION_JS = """
const n = performance.getEntriesByType('navigation')[0];
return {origin: performance.timeOrigin, loadStart: n ? n.loadEventStart : 0,
        href: location.href,
        window: {width: innerWidth, height: innerHeight, visible: document.visibilityState === 'visible'},
        // The page's scripts: those of the document, and the chunks the loader of views added.
        scripts: [...document.querySelectorAll('script[src], link[rel=modulepreload]')]
                   .map(e => (e.getAttribute('src') || e.getAttribute('href')).replace(/^.*\\//, ''))};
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
  const samples = [];
  for (let i = 0; i < count; i++) {
    const [t0] = toEdge();
    await call();
    const [t1, left] = toEdge();
    if (i % 8 === 7) {
      recent.push(toEdge()[1]);
      recent.shift();
    }
    samples.push(Math.max(0, Math.round(t1 - t0) - Math.min(1, left / rate())));
  }
  done({answer, plainMean, samples});
})().catch(e => done({error: String(e)}));
"""

class Program:
    def __init__(self, name, command, env, call_expression=None, expected_answer=None, paints=True):
        self.name = name
        self.command = command
        self.env = env
        self.call_expression = call_expression
        self.expected_answer = expected_answer
        # A blank page draws nothing but transparency: it has no first frame to wait for.
        self.paints = paints
        self.runs = []
        self.problem = None


def wait_quiet(ours, seconds):
    """Waits until no process outside `ours` maps the web engine; answers how many still do."""
    deadline = time.time() + seconds
    while True:
        others = engine_processes_outside(ours)
        if not others or time.time() >= deadline:
            return len(others)
        time.sleep(0.5)


def measure_once(program, args, watch, log_dir, index):
    inspector_port = free_port()
    log_path = log_dir / f"{program.name.replace(' ', '-').replace(',', '')}-{index}.log"
    run = {"problem": None}
    with open(log_path, "w") as log:
        mark = watch.mark()
        spawn_ms = time.time() * 1000.0
        proc = spawn(program.command, program.env, log, inspector_port)
        members = []
        driver = None
        try:
            mapped = watch.wait_map(mark, args.start_timeout)
            if proc.poll() is not None:
                raise RuntimeError(f"exited with {proc.returncode} (see {log_path})")
            frame = None
            if mapped:
                run["map_ms"] = mapped["at"] - spawn_ms
                run["mapped"] = mapped
                if program.paints:
                    frame = watch.wait_first_frame(mark, mapped["window"], args.start_timeout)
                    run["first_frame_ms"] = None if frame is None else frame - spawn_ms
            # At rest: the settle time counts from the first frame, or from whatever came last.
            time.sleep(max(0.0, (frame or (mapped or {}).get("at") or spawn_ms) / 1000.0 + args.settle - time.time()))
            if mapped and program.paints:
                complete = watch.settled(mark, mapped["window"])
                run["complete_ms"] = None if complete is None else complete - spawn_ms
            tree = process_tree(proc.pid)
            run["engine_processes_beside"] = wait_quiet(set(tree), args.quiet_wait)
            tree = process_tree(proc.pid)
            members = [(pid, process_name(pid), *memory_kib(pid)) for pid in tree]
            run["pss_kib"] = sum(pss for _, _, pss, _ in members)
            run["private_kib"] = sum(private for _, _, _, private in members)
            run["pss_by_process"] = [("the program" if i == 0 else name, pss)
                                     for i, (_, name, pss, _) in enumerate(members)]

            driver = Driver(inspector_port, log)
            driver.attach()
            nav = driver.run(NAVIGATION_JS)
            if nav["loadStart"] > 0:
                run["load_ms"] = nav["origin"] + nav["loadStart"] - spawn_ms
            run["window"] = nav["window"]
            run["scripts"] = nav["scripts"]
            if program.call_expression:
                rt = driver.run_async(ROUND_TRIP_JS, program.call_expression, args.calls, args.warmup)
                if "error" in rt:
                    raise RuntimeError(f"the round-trip loop failed: {rt['error']}")
                if program.expected_answer is not None and rt["answer"] != program.expected_answer:
                    raise RuntimeError(f"unexpected answer {rt['answer']!r}")
                run["round_trip_ms"] = rt["samples"]
                run["plain_mean_ms"] = rt["plainMean"]
        except Exception as error:  # noqa: BLE001 - a failed run is reported, the others go on
            run["problem"] = str(error)
        finally:
            if driver:
                driver.stop()
            end_tree(proc, [(pid, name) for pid, name, *_ in members] or
                     [(pid, process_name(pid)) for pid in process_tree(proc.pid)])
    run["problem"] = run["problem"] or shown_problem(run, watch.monitor, program.paints)
    return run


def shown_problem(run, monitor, paints):
    """Why the run does not count, or None: its window must have been shown at the monitor's size."""
    mapped = run.get("mapped")
    if not mapped:
        return "its window was never shown"
    if (mapped["width"], mapped["height"]) != monitor:
        return f"its window was shown at {mapped['width']}x{mapped['height']}, not {monitor[0]}x{monitor[1]}"
    window = run.get("window")
    if not window or not window["visible"] or (window["width"], window["height"]) != monitor:
        return f"its page was {window} when asked, not visible at {monitor[0]}x{monitor[1]}"
    if paints and run.get("first_frame_ms") is None:
        return "its window never drew a frame with anything in it"
    if paints and run.get("complete_ms") is None:
        return "no frame of its first seconds showed the picture it settled on"
    return None


# --- report --------------------------------------------------------------------------------------

def valid(program):
    return [r for r in program.runs if not r["problem"]]


def quiet(runs):
    """The runs whose memory was sampled with no other process mapping the web engine."""
    return [r for r in runs if r["engine_processes_beside"] == 0]


def summarize(program):
    runs = valid(program)
    mem = quiet(runs)
    samples = [ms for r in runs for ms in r.get("round_trip_ms", [])]
    by_process = {}
    for r in mem:
        for name, kib in r["pss_by_process"]:
            by_process.setdefault(name, []).append(kib * 1024 / MB)
    return {
        "runs": len(program.runs),
        "valid": len(runs),
        "memory_runs": len(mem),
        "problems": sorted({r["problem"] for r in program.runs if r["problem"]}),
        "beside": sorted({r["engine_processes_beside"] for r in runs if r["engine_processes_beside"]}),
        "map_ms": median_or_none(r.get("map_ms") for r in runs),
        "first_frame_ms": median_or_none(r.get("first_frame_ms") for r in runs),
        "first_frame_runs": [r.get("first_frame_ms") for r in runs if r.get("first_frame_ms") is not None],
        "complete_ms": median_or_none(r.get("complete_ms") for r in runs),
        "complete_runs": [r.get("complete_ms") for r in runs if r.get("complete_ms") is not None],
        "load_ms": median_or_none(r.get("load_ms") for r in runs),
        "pss_mb": median_or_none(r["pss_kib"] * 1024 / MB for r in mem),
        "private_mb": median_or_none(r["private_kib"] * 1024 / MB for r in mem),
        # Several processes of one name (none expected) are added up per run before the median.
        "pss_mb_by_process": {name: statistics.median(v) * len(v) / len(mem) for name, v in by_process.items()},
        "round_trip_median_ms": statistics.median(samples) if samples else None,
        "round_trip_p99_ms": percentile(samples, 99) if samples else None,
        "round_trip_plain_mean_ms": median_or_none(r.get("plain_mean_ms") for r in runs),
        "scripts": next((r["scripts"] for r in runs if r.get("scripts")), []),
    }


def report(programs, summaries, load_averages):
    names = [p.name for p in programs]
    rows = [
        ("runs that count / made", lambda s: f"{s['valid']}/{s['runs']}"),
        ("window mapped after process start (ms, median)", lambda s: fmt(s["map_ms"], "{:.0f}")),
        ("first frame with anything in it (ms, median)", lambda s: fmt(s["first_frame_ms"], "{:.0f}")),
        ("first frame showing what it settles on (ms, median)", lambda s: fmt(s["complete_ms"], "{:.0f}")),
        ("  range over the runs (ms)", lambda s: spread(s["complete_runs"])),
        ("page's load event after process start (ms)", lambda s: fmt(s["load_ms"], "{:.0f}")),
        ("memory samples alone on the machine", lambda s: f"{s['memory_runs']}/{s['valid']}"),
        ("PSS of the process tree (MB, median)", lambda s: fmt(s["pss_mb"], "{:.1f}")),
        ("  private memory of the tree (MB, median)", lambda s: fmt(s["private_mb"], "{:.1f}")),
        ("round trip, median (ms)", lambda s: fmt(s["round_trip_median_ms"], "{:.3f}")),
        ("round trip, 99th percentile (ms)", lambda s: fmt(s["round_trip_p99_ms"], "{:.3f}")),
        ("round trip, mean of a plain loop (ms)", lambda s: fmt(s["round_trip_plain_mean_ms"], "{:.3f}")),
    ]
    processes = sorted({name for s in summaries.values() for name in s["pss_mb_by_process"]})
    for name in processes:
        rows.append((f"  PSS of {name} (MB)", lambda s, n=name: fmt(s["pss_mb_by_process"].get(n), "{:.1f}")))
    width = max(len(r[0]) for r in rows) + 2
    column = 14
    print()
    print(f"{'':<{width}}" + "".join(f"{n:>{column}}" for n in names))
    for label, cell in rows:
        print(f"{label:<{width}}" + "".join(f"{cell(summaries[n]):>{column}}" for n in names))
    print(f"load average (1 min) at the start and the end: {load_averages[0]:.1f} and {load_averages[1]:.1f} "
          f"on {os.cpu_count()} cores")
    for program in programs:
        s = summaries[program.name]
        if program.problem:
            print(f"{program.name}: {program.problem}")
        for problem in s["problems"]:
            print(f"{program.name}: a run does not count: {problem}")
        if s["beside"]:
            print(f"{program.name}: memory samples beside {', '.join(map(str, s['beside']))} other processes "
                  "mapping the web engine were left out (they share its pages)")
    for name in ("ours", "ours, in"):
        if summaries[name]["scripts"]:
            print(f"{name}: scripts of the page by the memory sample: {' '.join(summaries[name]['scripts'])}")

    ours, page, blank, signed_in = (summaries[n] for n in ("ours", "bare, page", "bare, blank", "ours, in"))
    print()
    verdicts = []

    def compare(text, a, b, how):
        if a is None or b is None:
            print(f"no result {text}: a side has no run that counts")
            return
        verdicts.append(how(a, b))

    compare("for the first frame", ours["complete_ms"], page["complete_ms"],
            lambda a, b: (f"first frame showing the page {a / b:.2f}x the bare window's with our page "
                          f"(goal <= {FIRST_FRAME_RATIO_GOAL}x)", a / b <= FIRST_FRAME_RATIO_GOAL))
    compare("for memory", ours["pss_mb"], page["pss_mb"],
            lambda a, b: (f"PSS {a - b:+.1f} MB over the bare window's with our page "
                          f"(goal <= {PSS_EXTRA_GOAL_MB:.0f} MB)", a - b <= PSS_EXTRA_GOAL_MB))
    compare("for the round trip", ours["round_trip_median_ms"], page["round_trip_median_ms"],
            lambda a, b: (f"round-trip median {a / b:.2f}x the bare window's (goal <= {ROUND_TRIP_RATIO_GOAL}x)",
                          a / b <= ROUND_TRIP_RATIO_GOAL))
    compare("for the round trip's p99", ours["round_trip_p99_ms"], page["round_trip_p99_ms"],
            lambda a, b: (f"round-trip p99 {a / b:.2f}x the bare window's (goal <= {ROUND_TRIP_RATIO_GOAL}x)",
                          a / b <= ROUND_TRIP_RATIO_GOAL))
    if ours["round_trip_median_ms"] is not None:
        verdicts.append((f"round-trip median {ours['round_trip_median_ms']:.3f} ms "
                         f"(goal < {ROUND_TRIP_MEDIAN_GOAL_MS} ms)",
                         ours["round_trip_median_ms"] < ROUND_TRIP_MEDIAN_GOAL_MS))
    for text, met in verdicts:
        print(f"{'met   ' if met else 'MISSED'} {text}")

    # What the page and the shell cost, without a goal.
    print()
    if page["pss_mb"] is not None and blank["pss_mb"] is not None:
        print(f"the page's cost: the bare window with our page {page['pss_mb'] - blank['pss_mb']:+.1f} MB PSS "
              f"({page['private_mb'] - blank['private_mb']:+.1f} MB private) over the blank page")
    if signed_in["pss_mb"] is not None:
        for label, floor in (("the blank page", blank), ("the bare window with our page", page)):
            if floor["pss_mb"] is not None:
                print(f"ours signed in at rest: {signed_in['pss_mb'] - floor['pss_mb']:+.1f} MB PSS "
                      f"({signed_in['private_mb'] - floor['private_mb']:+.1f} MB private) over {label}")
    else:
        print("no result for ours signed in at rest")
    return {"verdicts": [{"text": t, "met": m} for t, m in verdicts]}


def fmt(value, pattern):
    return "-" if value is None else pattern.format(value)


def spread(values):
    return f"{min(values):.0f}-{max(values):.0f}" if values else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"),
                        help="build folder holding pivra, pivra_bare_window and pivra_frame_watch")
    parser.add_argument("--dist", default=str(ROOT / "web" / "dist"), help="the built web interface")
    parser.add_argument("--runs", type=int, default=5, help="measured runs of each program (interleaved)")
    parser.add_argument("--calls", type=int, default=1000, help="round trips per run")
    parser.add_argument("--warmup", type=int, default=100, help="unmeasured calls before the round trips")
    parser.add_argument("--settle", type=float, default=8.0,
                        help="seconds from the first frame to the memory sample (the desktop views are "
                             "preloaded within 5 s of it)")
    parser.add_argument("--quiet-wait", type=float, default=60.0,
                        help="seconds a memory sample waits for other processes of the web engine to end")
    parser.add_argument("--start-timeout", type=float, default=60.0, help="seconds a window may take to show")
    parser.add_argument("--json", help="also write every figure to this file")
    args = parser.parse_args()

    build = Path(args.build)
    pivra, bare_window, frame_watch = build / "pivra", build / "pivra_bare_window", build / "pivra_frame_watch"
    missing = [str(p) for p in (pivra, bare_window, frame_watch) if not p.exists()]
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
    watch = None
    try:
        # The page settles within a few seconds of its map; frames after that are not kept.
        watch = FrameWatch(frame_watch, keep_seconds=min(args.settle, 6.0))
        with tempfile.TemporaryDirectory(prefix="pivra-bench-host.") as scratch:
            scratch = Path(scratch)
            logs = scratch / "logs"
            logs.mkdir()
            # The program registers itself with the desktop (link handler, desktop entry, start at
            # log-in): that goes into folders of the run's own, never the user's.
            homes = {"XDG_CONFIG_HOME": str(scratch / "config"), "XDG_DATA_HOME": str(scratch / "share"),
                     "XDG_CACHE_HOME": str(scratch / "cache"), "XDG_STATE_HOME": str(scratch / "state")}
            version = "window.__PIVRA_HOST__.invoke('plugin:app|version')"
            bare_command = [str(bare_window), "--dist", str(Path(args.dist).resolve()), "--show", "1",
                            "--fullscreen", "1"]
            programs = [
                Program("ours", [str(pivra)], {"PIVRA_AUTOMATION": "1", "PIVRA_DATA_DIR": str(scratch / "out"),
                                               **homes}, version, app_config["version"]),
                Program("bare, page", bare_command + ["--data", str(scratch / "bare-page")],
                        {"BARE_AUTOMATION": "1", **homes},
                        "window.webkit.messageHandlers.bare.postMessage('ping')", "ping"),
                Program("bare, blank", bare_command + ["--data", str(scratch / "bare-blank"), "--blank", "1"],
                        {"BARE_AUTOMATION": "1", **homes}, paints=False),
                Program("ours, in", [str(pivra)], {"PIVRA_AUTOMATION": "1", "PIVRA_DATA_DIR": str(scratch / "in"),
                                                   **homes}),
            ]
            signed_in = programs[3]
            signed_in.problem = sign_in_profile(signed_in.command, signed_in.env, logs, args.start_timeout)
            print(f"[bench:host] {args.runs} runs each, {args.calls} round trips per run; monitor "
                  f"{watch.monitor[0]}x{watch.monitor[1]}; signed-in profile: {signed_in.problem or 'ready'}")

            measured = [p for p in programs if not p.problem]
            # One unmeasured run of each first: its profile is made and its files are in the page cache.
            for program in measured:
                warm = measure_once(program, args, watch, logs, "warmup")
                if warm["problem"]:
                    print(f"  warm-up {program.name}: {warm['problem']}")
            for i in range(args.runs):
                # Each goes first in turn, so a drift of the machine weighs on all alike.
                for program in measured[i % len(measured):] + measured[:i % len(measured)]:
                    run = measure_once(program, args, watch, logs, i)
                    program.runs.append(run)
                    print(f"  run {i + 1} {program.name:<12} " + describe(run))

            summaries = {p.name: summarize(p) for p in programs}
            comparison = report(programs, summaries, (load_before, os.getloadavg()[0]))
            if args.json:
                with open(args.json, "w") as f:
                    json.dump({"summaries": summaries, "comparison": comparison,
                               "runs": {p.name: p.runs for p in programs}}, f, indent=1)
    finally:
        if watch:
            watch.close()
        if display:
            display.stop()
        if runtime:
            shutil.rmtree(runtime, ignore_errors=True)
    return 0


def describe(run):
    if run["problem"]:
        return f"does not count: {run['problem']}"
    parts = [f"map {run['map_ms']:6.0f} ms"]
    if run.get("first_frame_ms") is not None:
        parts.append(f"first frame {run['first_frame_ms']:6.0f} ms")
    if run.get("complete_ms") is not None:
        parts.append(f"showing what it settles on {run['complete_ms']:6.0f} ms")
    if run.get("load_ms") is not None:
        parts.append(f"load {run['load_ms']:6.0f} ms")
    parts.append(f"PSS {run['pss_kib'] * 1024 / MB:6.1f} MB")
    if run["engine_processes_beside"]:
        parts.append(f"(beside {run['engine_processes_beside']} engine processes)")
    if run.get("round_trip_ms"):
        rt = run["round_trip_ms"]
        parts.append(f"round trip median {statistics.median(rt):.3f} ms, p99 {percentile(rt, 99):.3f} ms")
    return "   ".join(parts)


if __name__ == "__main__":
    sys.exit(main())
