"""A program's process tree as the benchmarks see it: its members, their names and memory, and
ending it by id once a run is over."""

import os
import subprocess


def children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name may hold spaces and parentheses: the fields after the last ")" are fixed.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    return children


def process_tree(pid):
    """The process and all its descendants, the process first."""
    children = children_map()
    tree, pending = [], [pid]
    while pending:
        p = pending.pop()
        tree.append(p)
        pending.extend(children.get(p, []))
    return tree


def memory_kib(pid):
    """(PSS, private) of one process in KiB. Both move with what other processes map: PSS shares
    each page among every process that maps it, and a page another process maps too is no longer
    private. Beside other programs of the web engine both come out lower (engine_processes_outside
    tells whether any runs)."""
    pss = private = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
    except OSError:
        pass
    return pss, private


def process_name(pid):
    """The file name of the process's program (comm cuts names at 15 characters)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv0 = f.read().split(b"\0", 1)[0].decode(errors="replace")
        return os.path.basename(argv0) or "?"
    except OSError:
        return "?"


ENGINE_LIBRARIES = (b"libwebkit2gtk", b"libjavascriptcoregtk")


def engine_processes_outside(ours):
    """Processes outside the set `ours` that map the web engine's libraries: other programs built
    on it and their web processes, whose shared pages lower the memory measured for ours."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in ours:
            continue
        try:
            with open(f"/proc/{entry}/maps", "rb") as f:
                if any(name in f.read() for name in ENGINE_LIBRARIES):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def end_tree(proc, members):
    """Ends the program, then whatever is left of the tree it had (`members`, as (pid, name) pairs
    taken while it ran): the web processes end with their parent, and a straggler is ended by its
    id only while that id still names the same program."""
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    for pid, name in members:
        if pid != proc.pid and process_name(pid) == name:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
