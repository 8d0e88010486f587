#!/usr/bin/env python3
"""The running program at rest: its share of one core and its memory over time.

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

A benchmark reports; it does not fail the build: the exit status is 0 whether or not a goal is
met, and non-zero only when nothing could be measured.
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

CPU_GOAL_PERCENT = 0.1  # the program's own process
TREE_CPU_GOAL_PERCENT = 0.4
GROWTH_GOAL_MB_PER_HOUR = 2.0
SETTLING_MINUTES = 10
REVEALED = re.compile(r"\[boot\] (window revealed by frontend|safety net revealed window) at \d+ms")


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
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree(pid):
    """The process and all its descendants."""
    found = [pid]
    for child in children(pid):
        found += tree(child)
    return found


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def web_process(pid):
    for child in children(pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    return child
        except OSError:
            pass
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True)
    parser.add_argument("--minutes", type=float, default=2.0, help="length of the memory run (at least 1)")
    parser.add_argument("--cpu-seconds", type=float, default=60.0)
    options = parser.parse_args()
    minutes = max(options.minutes, 1.0)

    root = tempfile.mkdtemp(prefix="pivra-idle-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, PIVRA_DATA_DIR=os.path.join(root, "data"),
               XDG_DATA_HOME=os.path.join(root, "share"), XDG_CONFIG_HOME=os.path.join(root, "config"),
               XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_STATE_HOME=os.path.join(root, "state"))
    proc = subprocess.Popen([options.pivra], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    revealed = threading.Event()

    def read_errors():
        for raw in proc.stderr:
            if REVEALED.search(raw.decode(errors="replace")):
                revealed.set()

    threading.Thread(target=read_errors, daemon=True).start()
    try:
        if not revealed.wait(30):
            print("[idle] the window was never revealed; nothing measured")
            return 1
        revealed_at = time.monotonic()
        time.sleep(5)  # the page's first work after the reveal

        pid = proc.pid
        web = web_process(pid)
        threads_before = threads(pid)
        web_before = process_ticks(web) if web else None
        others = [p for p in tree(pid) if p != pid and p != web]
        others_before = {p: process_ticks(p) for p in others}
        start = time.monotonic()
        time.sleep(options.cpu_seconds)
        elapsed = time.monotonic() - start
        threads_after = threads(pid)
        per_name = {}
        for tid, (name, ns) in threads_after.items():
            per_name[name] = per_name.get(name, 0) + ns - threads_before.get(tid, (name, 0))[1]
        percent = 100.0 * sum(per_name.values()) / 1e9 / elapsed
        print(f"[idle] program process: {percent:.3f} % of one core over {elapsed:.0f} s "
              f"(goal < {CPU_GOAL_PERCENT} %: {'met' if percent < CPU_GOAL_PERCENT else 'NOT met'})")
        watchers = ("pointer-watcher", "glide-watcher", "active-context", "capture-watch", "window-fit-guar")
        for name, ns in sorted(per_name.items(), key=lambda item: -item[1]):
            if ns or name in watchers:
                print(f"[idle]   thread {name:16s} {100.0 * ns / 1e9 / elapsed:.3f} %")
        for name in watchers:
            if name not in per_name:
                print(f"[idle]   thread {name:16s} not running")
        tick = os.sysconf("SC_CLK_TCK")
        whole = percent
        if web and web_before is not None:
            web_percent = 100.0 * (process_ticks(web) - web_before) / tick / elapsed
            whole += web_percent
            print(f"[idle] page's web process: {web_percent:.2f} % of one core")
        for p, before in others_before.items():
            try:
                share = 100.0 * (process_ticks(p) - before) / tick / elapsed
            except OSError:
                continue
            whole += share
            print(f"[idle] {comm(p)}: {share:.2f} % of one core")
        print(f"[idle] whole tree: {whole:.2f} % of one core "
              f"(goal < {TREE_CPU_GOAL_PERCENT} %: {'met' if whole < TREE_CPU_GOAL_PERCENT else 'NOT met'})")

        wait = revealed_at + 60 - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        at_one = rss_kib(pid)
        web_at_one = rss_kib(web) if web else 0
        memory = [(comm(p), pss_kib(p)) for p in tree(pid)]
        print(f"[idle] PSS of the whole tree: {sum(k for _, k in memory) / 1024:.1f} MiB")
        for name, kib in memory:
            print(f"[idle]   {name:16s} {kib / 1024:.1f} MiB")
        web_settled = None
        if minutes >= 2 * SETTLING_MINUTES:
            wait = revealed_at + 60 * SETTLING_MINUTES - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            web_settled = (time.monotonic(), rss_kib(web) if web else 0)
        wait = revealed_at + 60 * minutes - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        at_end = rss_kib(pid)
        web_at_end = rss_kib(web) if web else 0
        print(f"[idle] program RSS: {at_one / 1024:.1f} MiB after 1 min, {at_end / 1024:.1f} MiB after "
              f"{minutes:g} min ({(at_end - at_one) / 1024:+.1f} MiB)")
        if web:
            print(f"[idle] web process RSS: {web_at_one / 1024:.1f} MiB after 1 min, {web_at_end / 1024:.1f} MiB "
                  f"after {minutes:g} min ({(web_at_end - web_at_one) / 1024:+.1f} MiB)")
        if web and web_settled:
            hours = (time.monotonic() - web_settled[0]) / 3600
            rate = (web_at_end - web_settled[1]) / 1024 / hours
            print(f"[idle] web process growth after its first {SETTLING_MINUTES} min: {rate:+.2f} MiB per hour "
                  f"(goal < {GROWTH_GOAL_MB_PER_HOUR:g}: {'met' if rate < GROWTH_GOAL_MB_PER_HOUR else 'NOT met'})")
        return 0
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
