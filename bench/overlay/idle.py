#!/usr/bin/env python3
"""The running program at rest beside the web engine's own floor: shares of one core, memory and
its growth over time.

Starts build/pivra on the current display (scripts/bench.sh provides a private one with a window
manager), waits until the window has been revealed and the page has settled, and then reports:

  CPU      the program's own process (main thread, watchers, guardian) over 60 s, as percent of
           one core, with the share of each named thread; the page's web process next to it, and
           the whole tree;
  PSS      the proportional memory of the whole tree 1 minute after the reveal, by process;
  growth   the resident memory of the program and of its web process 1 minute after the reveal,
           and at the end of the run (--minutes, 2 by default); from a run of 20 minutes or more,
           the web process's growth per hour after its first 10 minutes (the long check runs
           two hours: scripts/bench.sh --idle-minutes 130).

Then, on the same display and one at a time (never beside ours, which would share library pages
and split the PSS), the bare GTK + WebKitGTK window (bench/host/bare_window.cpp) shown over the
whole monitor as our overlay is, with the same transparent view: first with a blank page, the
engine's floor, then with our built page (web/dist). Each is measured the same way: the whole
tree's CPU over the same length of time, PSS by process at 1 minute, and its web process's growth
(the blank page for at most the default 2 minutes; the bare window with our page as long as ours,
so a long run shows whether growth is the engine's own). The verdicts compare ours with the blank
floor + 50 MB and with the bare window showing our page.

A benchmark reports; it does not fail the build: the exit status is 0 whether or not a goal is
met, and non-zero only when our program could not be measured.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from proctree import end_tree, memory_kib, process_name, process_tree  # noqa: E402

CPU_GOAL_PERCENT = 0.1  # the program's own process
TREE_CPU_GOAL_PERCENT = 0.4
GROWTH_GOAL_MB_PER_HOUR = 2.0
PSS_OVER_FLOOR_GOAL_MB = 50.0
SETTLING_MINUTES = 10
FLOOR_MINUTES = 2.0
REVEALED = re.compile(r"\[boot\] (window revealed by frontend|safety net revealed window) at \d+ms")
BARE_SHOWN = re.compile(r"\[bare\] window shown at (?P<size>\d+x\d+)")
WATCHERS = ("pointer-watcher", "glide-watcher", "active-context", "capture-watch", "window-fit-guar")
MB = 1_000_000


def mb(kib):
    return kib * 1024 / MB


def cpu_ns(task_dir):
    """Time a thread has spent on a core, in nanoseconds (exact, unlike the stat file's ticks)."""
    with open(f"{task_dir}/schedstat") as f:
        return int(f.read().split()[0])


def threads(pid):
    """name and CPU time of every thread of the process, by thread id."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            found[tid] = (name, cpu_ns(f"/proc/{pid}/task/{tid}"))
        except OSError:
            pass
    return found


def process_ticks(pid):
    """utime + stime of a whole process, ended threads included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def sleep_until(moment):
    wait = moment - time.monotonic()
    if wait > 0:
        time.sleep(wait)


def role(index, name):
    """The program's own process under one name for ours and the bare window; the engine's under
    theirs."""
    return "the program" if index == 0 else name


class Run:
    """One program's figures: CPU and PSS by process, the web process's resident memory."""

    def __init__(self, label, minutes):
        self.label = label
        self.minutes = minutes
        self.seconds = 0.0
        self.thread_ns = {}  # the program's own process, by thread name
        self.cpu = []  # (role, percent of one core)
        self.pss = []  # (role, KiB)
        self.rss = {}  # role -> (KiB after 1 min, KiB at the end)
        self.web_rate = None  # MB per hour after the settling minutes
        self.load = []
        self.size = None  # as the program reported it, when it does

    def cpu_total(self):
        return sum(p for _, p in self.cpu)

    def pss_total(self):
        return sum(k for _, k in self.pss)

    def web_growth_kib(self):
        one, end = self.rss.get("WebKitWebProcess", (0, 0))
        return end - one


def measure(label, command, env, shown, minutes, cpu_seconds):
    """Starts `command`, waits for the line `shown` on its stderr, and measures it at rest; answers
    a Run, or None when the window never showed."""
    run = Run(label, minutes)
    run.load.append(os.getloadavg()[0])
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    revealed = threading.Event()
    members = []

    def read_errors():
        for raw in proc.stderr:
            found = shown.search(raw.decode(errors="replace"))
            if found:
                run.size = found.groupdict().get("size")
                revealed.set()

    threading.Thread(target=read_errors, daemon=True).start()
    try:
        if not revealed.wait(60):
            print(f"[idle] {label}: the window was never shown; nothing measured")
            return None
        revealed_at = time.monotonic()
        time.sleep(5)  # the page's first work after the reveal

        pid = proc.pid
        tree = process_tree(pid)
        members.extend((p, process_name(p)) for p in tree)
        threads_before = threads(pid)
        ticks_before = {p: process_ticks(p) for p in tree[1:]}
        start = time.monotonic()
        time.sleep(cpu_seconds)
        run.seconds = time.monotonic() - start
        for tid, (name, ns) in threads(pid).items():
            run.thread_ns[name] = run.thread_ns.get(name, 0) + ns - threads_before.get(tid, (name, 0))[1]
        run.cpu.append(("the program", 100.0 * sum(run.thread_ns.values()) / 1e9 / run.seconds))
        tick = os.sysconf("SC_CLK_TCK")
        for p, before in ticks_before.items():
            try:
                run.cpu.append((process_name(p), 100.0 * (process_ticks(p) - before) / tick / run.seconds))
            except OSError:
                continue

        sleep_until(revealed_at + 60)
        tree = process_tree(pid)
        members.extend((p, process_name(p)) for p in tree if p not in dict(members))
        run.pss = [(role(i, process_name(p)), memory_kib(p)[0]) for i, p in enumerate(tree)]
        watched = {role(i, process_name(p)): p for i, p in enumerate(tree)
                   if i == 0 or process_name(p) == "WebKitWebProcess"}
        at_one = {name: rss_kib(p) for name, p in watched.items()}
        settled = None
        if minutes >= 2 * SETTLING_MINUTES and "WebKitWebProcess" in watched:
            sleep_until(revealed_at + 60 * SETTLING_MINUTES)
            settled = (time.monotonic(), rss_kib(watched["WebKitWebProcess"]))
        sleep_until(revealed_at + 60 * minutes)
        run.rss = {name: (at_one[name], rss_kib(p)) for name, p in watched.items()}
        if settled:
            hours = (time.monotonic() - settled[0]) / 3600
            run.web_rate = mb(run.rss["WebKitWebProcess"][1] - settled[1]) / hours
        run.load.append(os.getloadavg()[0])
        return run
    finally:
        end_tree(proc, members)


def verdict(met):
    return "met" if met else "NOT met"


def print_ours(run):
    print(f"[idle] program process: {run.cpu[0][1]:.3f} % of one core over {run.seconds:.0f} s")
    for name, ns in sorted(run.thread_ns.items(), key=lambda item: -item[1]):
        if ns or name in WATCHERS:
            print(f"[idle]   thread {name:16s} {100.0 * ns / 1e9 / run.seconds:.3f} %")
    for name in WATCHERS:
        if name not in run.thread_ns:
            print(f"[idle]   thread {name:16s} not running")
    for name, percent in run.cpu[1:]:
        print(f"[idle] {name}: {percent:.2f} % of one core")
    print(f"[idle] whole tree: {run.cpu_total():.2f} % of one core")


def print_table(runs):
    """Ours beside the bare windows, by process."""
    width = 44
    print()
    sizes = sorted({r.size for r in runs if r.size})
    print(f"[idle] at rest, shown over the whole monitor ({', '.join(sizes) or 'size not reported'}), "
          "one program at a time on this display")
    print(f"{'':<{width}}" + "".join(f"{r.label:>18}" for r in runs))

    def row(label, values):
        print(f"{label:<{width}}" + "".join(f"{v:>18}" for v in values))

    def by_role(pairs_of, fmt):
        names = []
        for r in runs:
            names += [n for n, _ in pairs_of(r) if n not in names]
        for name in names:
            row(f"  {name}", [fmt.format(dict(pairs_of(r))[name]) if name in dict(pairs_of(r)) else "-"
                              for r in runs])

    row("PSS of the whole tree at 1 min (MB)", [f"{mb(r.pss_total()):.1f}" for r in runs])
    by_role(lambda r: [(n, mb(k)) for n, k in r.pss], "{:.1f}")
    row("CPU of the whole tree (% of one core)", [f"{r.cpu_total():.2f}" for r in runs])
    by_role(lambda r: r.cpu, "{:.2f}")
    row("  over (s)", [f"{r.seconds:.0f}" for r in runs])
    web = [r.rss.get("WebKitWebProcess") for r in runs]
    row("web process RSS after 1 min (MB)", [f"{mb(w[0]):.1f}" if w else "-" for w in web])
    row("web process RSS at the end (MB)", [f"{mb(w[1]):.1f}" if w else "-" for w in web])
    row("  growth over the run (MB)", [f"{mb(w[1] - w[0]):+.1f}" if w else "-" for w in web])
    row("  run length (min)", [f"{r.minutes:g}" for r in runs])
    if any(r.web_rate is not None for r in runs):
        row(f"  growth after {SETTLING_MINUTES} min (MB per hour)",
            [f"{r.web_rate:+.2f}" if r.web_rate is not None else "-" for r in runs])
    program = [r.rss.get("the program") for r in runs]
    row("program RSS growth over the run (MB)", [f"{mb(p[1] - p[0]):+.1f}" if p else "-" for p in program])
    row("load average (1 min), start -> end", [f"{r.load[0]:.1f} -> {r.load[-1]:.1f}" for r in runs])


def print_verdicts(ours, blank, page):
    print()
    whole = ours.cpu_total()
    print(f"[idle] {verdict(ours.cpu[0][1] < CPU_GOAL_PERCENT)}: program process {ours.cpu[0][1]:.3f} % of one core "
          f"(goal < {CPU_GOAL_PERCENT} %)")
    print(f"[idle] {verdict(whole < TREE_CPU_GOAL_PERCENT)}: whole tree {whole:.2f} % of one core "
          f"(goal < {TREE_CPU_GOAL_PERCENT} %)")
    if blank:
        floor = mb(blank.pss_total())
        limit = floor + PSS_OVER_FLOOR_GOAL_MB
        print(f"[idle] {verdict(mb(ours.pss_total()) <= limit)}: PSS {mb(ours.pss_total()):.1f} MB against the bare "
              f"blank page's {floor:.1f} MB + {PSS_OVER_FLOOR_GOAL_MB:g} MB = {limit:.1f} MB")
        print(f"[idle]   CPU {whole:.2f} % against the bare blank page's {blank.cpu_total():.2f} % of one core")
    if page:
        print(f"[idle] beside the bare window with our page: PSS {mb(ours.pss_total() - page.pss_total()):+.1f} MB, "
              f"CPU {whole - page.cpu_total():+.2f} points of one core, web process growth "
              f"{mb(ours.web_growth_kib()):+.1f} MB against {mb(page.web_growth_kib()):+.1f} MB over "
              f"{ours.minutes:g} min")
        extra = mb(ours.web_growth_kib() - page.web_growth_kib())
        if extra <= 1.0:
            print("[idle]   ours grew no more than the engine does with our page alone")
        else:
            print(f"[idle]   ours grew {extra:.1f} MB more than the engine with our page alone")
    if ours.web_rate is not None:
        beside = f" (bare window with our page {page.web_rate:+.2f})" if page and page.web_rate is not None else ""
        print(f"[idle] {verdict(ours.web_rate < GROWTH_GOAL_MB_PER_HOUR)}: web process growth after its first "
              f"{SETTLING_MINUTES} min {ours.web_rate:+.2f} MB per hour{beside} (goal < {GROWTH_GOAL_MB_PER_HOUR:g})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True)
    parser.add_argument("--bare", help="the bare window (default: pivra_bare_window beside --pivra)")
    parser.add_argument("--dist", default=str(ROOT / "web" / "dist"), help="the built page the bare window shows")
    parser.add_argument("--minutes", type=float, default=2.0, help="length of the memory run (at least 1)")
    parser.add_argument("--cpu-seconds", type=float, default=60.0)
    options = parser.parse_args()
    minutes = max(options.minutes, 1.0)
    bare = Path(options.bare or Path(options.pivra).parent / "pivra_bare_window")

    root = tempfile.mkdtemp(prefix="pivra-idle-")
    try:
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
                   XDG_DATA_HOME=os.path.join(root, "share"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                   XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_STATE_HOME=os.path.join(root, "state"))
        ours = measure("ours", [options.pivra], dict(env, PIVRA_DATA_DIR=os.path.join(root, "data")), REVEALED,
                       minutes, options.cpu_seconds)
        if not ours:
            return 1
        print_ours(ours)

        runs = [ours]
        blank = page = None
        if not bare.exists() or not (Path(options.dist) / "index.html").exists():
            print(f"[idle] no bare window ({bare}) or built page ({options.dist}); the comparison is left out")
        else:
            command = [str(bare), "--dist", str(Path(options.dist).resolve()), "--show", "1", "--fullscreen", "1"]
            blank = measure("bare blank", command + ["--data", os.path.join(root, "bare-blank"), "--blank", "1"],
                            env, BARE_SHOWN, min(minutes, FLOOR_MINUTES), options.cpu_seconds)
            page = measure("bare + our page", command + ["--data", os.path.join(root, "bare-page")],
                           env, BARE_SHOWN, minutes, options.cpu_seconds)
            runs += [r for r in (blank, page) if r]
        print_table(runs)
        print_verdicts(ours, blank, page)
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
