#!/usr/bin/env python3
"""select_executable_file with the real dialog, on a display of the test's own with openbox: the
overlay host (the program's setup over a test page) opens the dialog; a path typed into it comes
back, Escape answers null. While the dialog is open it lies above the overlay; after it closed the
overlay is on top again and has the keyboard."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "screen"))
from overlay_x_test import Display, Lines, check, failures  # noqa: E402

DIALOG_TITLE = "Choose an application"
# How long any one step may take on a loaded machine; each wait ends as soon as it holds.
PATIENCE = 60


def until(condition, seconds=PATIENCE):
    """Whether `condition`() holds within `seconds`: the window manager and the host apply a change
    a moment later, many on a loaded machine."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def root_children(display):
    """The root's children on the screen, topmost first (as xwininfo lists them)."""
    tree = display.run("xwininfo", "-root", "-children").stdout
    children = [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M)]
    return [c for c in children if "IsViewable" in display.run("xwininfo", "-id", str(c)).stdout]


def top_level(display, window):
    """The child of the root that holds the window: its frame when the window manager framed it."""
    for _ in range(20):
        tree = display.run("xwininfo", "-id", str(window), "-tree").stdout
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        if not root or not parent:
            return None
        if parent.group(1) == root.group(1):
            return window
        window = int(parent.group(1), 16)
    return None


def find_dialog(display, timeout=PATIENCE):
    """The dialog's window once it is on the screen, looked for at least once; None after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        found = display.run("xdotool", "search", "--onlyvisible", "--name", DIALOG_TITLE).stdout.split()
        if found:
            return int(found[0])
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    options = parser.parse_args()

    display = Display(with_openbox=True)
    root = tempfile.mkdtemp(prefix="pivra-picker-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    program = os.path.join(root, "apps", "My App $1")
    os.makedirs(os.path.dirname(program))
    with open(program, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(program, 0o755)
    env = dict(display.env, XDG_RUNTIME_DIR=runtime, PIVRA_DATA_DIR=os.path.join(root, "data"), HOME=root,
               XDG_DATA_HOME=os.path.join(root, "share"), XDG_CONFIG_HOME=os.path.join(root, "config"),
               GTK_A11Y="none", NO_AT_BRIDGE="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    host = None
    try:
        host = subprocess.Popen([options.host], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        out, err = Lines(host.stdout), Lines(host.stderr)

        def send(name, args=None):
            host.stdin.write(f"{name} {json.dumps(args or {})}\n".encode())
            host.stdin.flush()

        window = out.wait_for(r"window (\d+)")
        check("setup ran", window is not None, err.all[-5:])
        if window is None:
            return 1
        overlay = int(window.group(1))
        check("the page loaded", out.wait_for("page ready", PATIENCE) is not None)
        send("show_main_window")
        check("revealed", out.wait_for("answer show_main_window ok .*", PATIENCE) is not None)

        def overlay_on_top_with_the_keyboard(label):
            def on_top():
                children = root_children(display)
                return children and children[0] == overlay

            def has_keyboard():
                focus = display.run("xdotool", "getwindowfocus").stdout.strip()
                return focus.isdigit() and top_level(display, int(focus)) == overlay

            check(f"{label}: the overlay is on top", until(on_top), [hex(c) for c in root_children(display)[:4]])
            check(f"{label}: the overlay has the keyboard", until(has_keyboard),
                  display.run("xdotool", "getwindowfocus").stdout.strip())

        def open_dialog(label):
            send("select_executable_file")
            dialog = find_dialog(display)
            check(f"{label}: the dialog is on the screen", dialog is not None, err.all[-5:])
            if dialog is None:
                return None
            frame = top_level(display, dialog)

            def just_above():
                children = root_children(display)
                return overlay in children and frame in children and children.index(frame) + 1 == children.index(overlay)

            check(f"{label}: the dialog lies just above the overlay", until(just_above),
                  (hex(overlay), frame and hex(frame), [hex(c) for c in root_children(display)[:4]]))
            display.run("xdotool", "windowactivate", "--sync", str(dialog))
            display.run("xdotool", "windowfocus", "--sync", str(dialog))
            return dialog

        if open_dialog("typed path") is not None:
            display.run("xdotool", "key", "--delay", "100", "ctrl+l")
            time.sleep(0.5)
            display.type(program)
            time.sleep(0.5)
            display.run("xdotool", "key", "Return")
            answer = out.wait_for(r"answer select_executable_file (ok|err) (.*)", PATIENCE)
            check("typed path: the path comes back",
                  answer is not None and answer.group(1) == "ok" and json.loads(answer.group(2)) == program,
                  answer.group(0) if answer else out.all[-3:])
            overlay_on_top_with_the_keyboard("typed path")

        if open_dialog("escape") is not None:
            display.run("xdotool", "key", "Escape")
            answer = out.wait_for(r"answer select_executable_file (ok|err) (.*)", PATIENCE)
            check("escape: null", answer is not None and answer.group(1) == "ok" and answer.group(2) == "null",
                  answer.group(0) if answer else out.all[-3:])
            check("escape: the dialog is gone", until(lambda: find_dialog(display, 0) is None))
            overlay_on_top_with_the_keyboard("escape")

        host.stdin.close()
        host.wait(timeout=10)
    finally:
        if host and host.poll() is None:
            host.kill()
            host.wait()
        display.close()
        shutil.rmtree(root, ignore_errors=True)
    print("all passed" if not failures else f"{len(failures)} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
