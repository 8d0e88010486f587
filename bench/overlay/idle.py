#!/usr/bin/env python3
"""The running program at rest, signed in, beside the web engine's own floor: shares of one core,
memory and its growth over time.

First it signs a user up in build/pivra (a build without cloud settings keeps the account on this
device) through WebKitWebDriver and gives that user what a signed-in user has up at rest: a
floating note, a docked note's tab, the hidden-notes dot (a hidden note) and the guide orb, with
the welcome dismissed. Then it starts the program again as the desktop does, without automation,
on the current display (scripts/bench.sh provides a private one with a window manager), waits until
the window has been revealed and the page has settled, and reports:

  CPU      the whole process tree over --cpu-minutes (10 by default), as percent of one core: the
           program's own process (main thread, watchers, guardian) with the share of each named
           thread, its web process and the rest; once without a compositing manager and once with
           xcompmgr started on this display;
  PSS      the proportional memory of the whole tree 1 minute after the reveal, by process;
  growth   the resident memory of the program and of its web process 1 minute after the reveal,
           and at the end of the run (--minutes, at least as long as the CPU window); from a run of
           20 minutes or more, the web process's growth per hour after its first 10 minutes (the
           long check runs two hours: scripts/bench.sh --idle-minutes 130).

Then, on the same display and one at a time (never beside ours, which would share library pages
and split the PSS), the bare GTK + WebKitGTK window (bench/host/bare_window.cpp) shown over the
whole monitor as our overlay is, with the same transparent view: first with a blank page, the
engine's floor, then with our built page (web/dist). Each is measured the same way: the whole
tree's CPU over a shorter window (--floor-cpu-seconds), PSS by process at 1 minute, and its web
process's growth (the blank page for at most the default 2 minutes; the bare window with our page as
long as ours, so a long run shows whether growth is the engine's own). The verdicts compare ours
with the blank floor + 50 MB and with the bare window showing our page.

A benchmark reports; it does not fail the build: the exit status is 0 whether or not a goal is
met, and non-zero only when our program could not be measured.
"""

import argparse
import ctypes
import json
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
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests"))
from proctree import end_tree, memory_kib, process_name, process_tree  # noqa: E402
from floating_notes_e2e import FILE_CALL, user_id  # noqa: E402
from host_e2e import webdriver  # noqa: E402
from zones_e2e import poll, sign_up  # noqa: E402

CPU_GOAL_PERCENT = 0.1  # the program's own process
TREE_CPU_GOAL_PERCENT = 0.4
GROWTH_GOAL_MB_PER_HOUR = 2.0
PSS_OVER_FLOOR_GOAL_MB = 50.0
SETTLING_MINUTES = 10
FLOOR_MINUTES = 2.0
SETTLE_SECONDS = 5  # the page's first work after the reveal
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


def cpu_snapshot(pid):
    """The CPU time so far of the program's threads (by thread id) and of its other processes."""
    tree = process_tree(pid)
    ticks = {}
    for p in tree[1:]:
        try:
            ticks[p] = process_ticks(p)
        except OSError:
            pass
    return threads(pid), ticks


def measure(label, command, env, shown, minutes, cpu_seconds):
    """Starts `command`, waits for the line `shown` on its stderr, and measures it at rest: CPU over
    `cpu_seconds` from SETTLE_SECONDS after the reveal, memory 1 minute after it and at the end of
    a run of `minutes`; answers a Run, or None when the window never showed."""
    minutes = max(minutes, (SETTLE_SECONDS + cpu_seconds) / 60)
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
        time.sleep(SETTLE_SECONDS)
        pid = proc.pid
        members.extend((p, process_name(p)) for p in process_tree(pid))
        threads_before, ticks_before = cpu_snapshot(pid)
        start = time.monotonic()
        watched = {}
        at_one = {}
        settled = None

        def cpu_end():
            threads_after, ticks_after = cpu_snapshot(pid)
            run.seconds = time.monotonic() - start
            for tid, (name, ns) in threads_after.items():
                run.thread_ns[name] = run.thread_ns.get(name, 0) + ns - threads_before.get(tid, (name, 0))[1]
            run.cpu.append(("the program", 100.0 * sum(run.thread_ns.values()) / 1e9 / run.seconds))
            tick = os.sysconf("SC_CLK_TCK")
            # A process that came up during the window counts from nothing.
            for p, after in ticks_after.items():
                run.cpu.append((process_name(p), 100.0 * (after - ticks_before.get(p, 0)) / tick / run.seconds))

        def memory_at_one():
            tree = process_tree(pid)
            members.extend((p, process_name(p)) for p in tree if p not in dict(members))
            run.pss = [(role(i, process_name(p)), memory_kib(p)[0]) for i, p in enumerate(tree)]
            watched.update({role(i, process_name(p)): p for i, p in enumerate(tree)
                            if i == 0 or process_name(p) == "WebKitWebProcess"})
            at_one.update({name: rss_kib(p) for name, p in watched.items()})

        def settled_growth():
            nonlocal settled
            if "WebKitWebProcess" in watched:
                settled = (time.monotonic(), rss_kib(watched["WebKitWebProcess"]))

        schedule = [(start + cpu_seconds, cpu_end), (revealed_at + 60, memory_at_one)]
        if minutes >= 2 * SETTLING_MINUTES:
            schedule.append((revealed_at + 60 * SETTLING_MINUTES, settled_growth))
        for moment, action in sorted(schedule, key=lambda entry: entry[0]):
            sleep_until(moment)
            action()
        sleep_until(revealed_at + 60 * minutes)
        run.rss = {name: (at_one[name], rss_kib(p)) for name, p in watched.items()}
        if settled:
            hours = (time.monotonic() - settled[0]) / 3600
            run.web_rate = mb(run.rss["WebKitWebProcess"][1] - settled[1]) / hours
        run.load.append(os.getloadavg()[0])
        return run
    finally:
        end_tree(proc, members)


# What a signed-in user has up at rest: a floating note, a docked note (its tab) and a hidden note
# (the hidden-notes dot), none bound to a window, so they show over the bare desktop too.
def scene_notes():
    now = int(time.time() * 1000)

    def note(note_id, x, **fields):
        return dict({
            "id": note_id, "title": f"<p>{note_id}</p>", "content": "<p>A note at rest.</p>",
            "x": x, "y": 160, "width": 320, "height": 260, "color": "bg-amber-100", "opacity": 1, "zIndex": 10,
            "contextBinding": {"type": "none", "identifier": ""}, "ghostMode": False, "minimized": False,
            "docked": False, "pinned": False, "archived": False, "isHidden": False, "createdAt": now, "updatedAt": now,
        }, **fields)

    return [note("idle-floating", 400), note("idle-docked", 800, docked=True), note("idle-hidden", 1200, isHidden=True)]


SCENE_SHOWN = """
return {
  note: !!document.getElementById('note-idle-floating'),
  tab: !!document.getElementById('docked-idle-docked'),
  dot: !!document.getElementById('hidden-notes-indicator'),
  orb: !!document.getElementById('guide-orb-button'),
};
"""


def prepare_user(pivra, env):
    """Signs a user up and gives them the scene at rest; answers what the page showed of it, or
    None when the user could not be made. The program has ended on return."""
    with webdriver(dict(env, PIVRA_AUTOMATION="1")) as driver:
        driver.start(pivra)
        try:
            driver.wait_loaded(60)
            sign_up(driver, "idle@example.com")
            uid = user_id(driver)
            if uid is None:
                return None
            driver.run("localStorage.setItem(arguments[0], 'true')", f"pivra-welcome-dismissed_{uid}")
            answer = driver.run_async(FILE_CALL, "write", f"notes_{uid}.json", json.dumps(scene_notes()))
            if "e" in answer:
                print(f"[idle] the notes file could not be written: {answer['e']}")
                return None
            driver.call("POST", f"/session/{driver.session}/refresh", {})
            driver.wait_loaded(60)
            poll(lambda: all(driver.run(SCENE_SHOWN).values()), 60)
            return driver.run(SCENE_SHOWN)
        finally:
            driver.stop()


class CompositingManager:
    """Who owns the compositing manager's selection of screen 0 on the current display."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x11.XGetSelectionOwner.restype = ctypes.c_ulong
        self.x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    def running(self):
        display = self.x11.XOpenDisplay(None)
        if not display:
            return False
        try:
            return self.x11.XGetSelectionOwner(display, self.x11.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0
        finally:
            self.x11.XCloseDisplay(display)

    def start(self, env):
        """xcompmgr on this display, once it owns the selection; None when it does not come up."""
        process = subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if poll(self.running, 20):
            return process
        process.terminate()
        process.wait(timeout=10)
        return None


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


def print_verdicts(ours, composited, blank, page):
    print()
    whole = ours.cpu_total()
    print(f"[idle] {verdict(ours.cpu[0][1] < CPU_GOAL_PERCENT)}: program process {ours.cpu[0][1]:.3f} % of one core "
          f"(goal < {CPU_GOAL_PERCENT} %)")
    for run in (ours, composited):
        if run:
            print(f"[idle] {verdict(run.cpu_total() < TREE_CPU_GOAL_PERCENT)}: whole tree {run.cpu_total():.2f} % of one "
                  f"core over {run.seconds / 60:.1f} min, {'with xcompmgr' if run is composited else 'no compositing manager'}, "
                  f"load average {run.load[0]:.1f} -> {run.load[-1]:.1f} (goal < {TREE_CPU_GOAL_PERCENT} %)")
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
    parser.add_argument("--minutes", type=float, default=2.0,
                        help="length of the memory run (at least 1, and at least as long as the CPU window)")
    parser.add_argument("--cpu-minutes", type=float, default=10.0,
                        help="how long the signed-in program's CPU is measured, with and without a compositing manager")
    parser.add_argument("--floor-cpu-seconds", type=float, default=60.0, help="the same for each bare window")
    options = parser.parse_args()
    minutes = max(options.minutes, 1.0)
    cpu_seconds = 60 * options.cpu_minutes
    bare = Path(options.bare or Path(options.pivra).parent / "pivra_bare_window")
    manager = CompositingManager()
    if manager.running():
        print("[idle] a compositing manager already runs on this display: nothing measured")
        return 1

    root = tempfile.mkdtemp(prefix="pivra-idle-")
    try:
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
                   XDG_DATA_HOME=os.path.join(root, "share"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                   XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_STATE_HOME=os.path.join(root, "state"))
        # No session bus: the tray falls back to its status icon instead of waiting for a host.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        ours_env = dict(env, PIVRA_DATA_DIR=os.path.join(root, "data"))
        scene = prepare_user(options.pivra, ours_env)
        if scene is None:
            print("[idle] no user could be signed up; nothing measured")
            return 1
        print("[idle] signed in, at rest with: " + ", ".join(
            f"{name} {'shown' if shown else 'NOT shown'}" for name, shown in
            (("a floating note", scene["note"]), ("a docked tab", scene["tab"]), ("the hidden-notes dot", scene["dot"]),
             ("the guide orb", scene["orb"]))))

        ours = measure("ours", [options.pivra], ours_env, REVEALED, max(minutes, options.cpu_minutes), cpu_seconds)
        if not ours:
            return 1
        print_ours(ours)

        composited = None
        xcompmgr = manager.start(env)
        if not xcompmgr:
            print("[idle] xcompmgr did not come up; the run with a compositing manager is left out")
        else:
            try:
                composited = measure("ours + xcompmgr", [options.pivra], ours_env, REVEALED, 0, cpu_seconds)
            finally:
                xcompmgr.terminate()
                xcompmgr.wait(timeout=10)
            if composited:
                print_ours(composited)

        runs = [r for r in (ours, composited) if r]
        blank = page = None
        if not bare.exists() or not (Path(options.dist) / "index.html").exists():
            print(f"[idle] no bare window ({bare}) or built page ({options.dist}); the comparison is left out")
        else:
            command = [str(bare), "--dist", str(Path(options.dist).resolve()), "--show", "1", "--fullscreen", "1"]
            blank = measure("bare blank", command + ["--data", os.path.join(root, "bare-blank"), "--blank", "1"],
                            env, BARE_SHOWN, min(minutes, FLOOR_MINUTES), options.floor_cpu_seconds)
            page = measure("bare + our page", command + ["--data", os.path.join(root, "bare-page")],
                           env, BARE_SHOWN, minutes, options.floor_cpu_seconds)
            runs += [r for r in (blank, page) if r]
        print_table(runs)
        print_verdicts(ours, composited, blank, page)
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
