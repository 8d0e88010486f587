#!/usr/bin/env python3
"""Keys, buttons and typing on an X display of the test's own, with openbox: the state of keys and
buttons as the capture watcher reads it, its sleep until the next key, and texts typed into a GTK
text view (line breaks, characters on no key of the layout, an Alt the user holds).

The user's own keys go into the display's keyboard device (user_input), apart from the synthetic
device the program types through: the server keeps one state for both, and what the program sends
must neither take a modifier the user holds into the text nor leave one pressed or let go wrongly."""

import argparse
import json
import os
import queue
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402

failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + (f": {detail}" if detail and not condition else ""))
    if not condition:
        failures.append(name)


class Lines:
    def __init__(self, stream):
        self.queue = queue.Queue()
        threading.Thread(target=lambda: [self.queue.put(line.rstrip("\n")) for line in stream], daemon=True).start()

    def wait_for(self, accept, timeout=60):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                line = self.queue.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            last = line
            if accept(line):
                return line
        return last


def eventually(condition, timeout=30):
    """Whether the condition holds within the time; the window answers keys in its own time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def shows(expected):
    """A recorder line that shows exactly the expected text."""
    return lambda line: line.startswith("text ") and json.loads(line[5:]) == expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--user", required=True)
    options = parser.parse_args()

    server, display, log = xdisplay.start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    processes = []
    try:
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(wm)

        def run(*command):
            return subprocess.run(list(command), env=env, capture_output=True, text=True, timeout=20).stdout.strip()

        # The recorder's window must be given the focus, which openbox does once it runs.
        check("openbox runs", eventually(lambda: "_NET_ACTIVE_WINDOW" in run("xprop", "-root", "_NET_SUPPORTED"), 60))

        # Control, the right button (X button 3) and the first side button (X button 8).
        run("xdotool", "keydown", "ctrl", "mousedown", "3", "mousedown", "8")
        check("held keys and buttons", run(options.probe, "held", "17", "2", "5", "1", "18") == "11100")
        run("xdotool", "keyup", "ctrl", "mouseup", "3", "mouseup", "8")
        check("all let go", run(options.probe, "held", "17", "2", "5") == "000")

        waiter = subprocess.Popen([options.probe, "wait"], env=env, stdout=subprocess.PIPE, text=True)
        processes.append(waiter)
        lines = Lines(waiter.stdout)
        lines.wait_for(lambda line: line == "waiting")
        time.sleep(0.2)
        check("asleep until a key", waiter.poll() is None)
        run("xdotool", "key", "shift")
        check("a key wakes it", lines.wait_for(lambda line: line == "input", 30) == "input")

        recorder = subprocess.Popen([options.recorder, "text"], env=env, stdout=subprocess.PIPE, text=True)
        processes.append(recorder)
        typed = Lines(recorder.stdout)
        check("recorder ready", typed.wait_for(lambda line: line == "ready") == "ready")
        expected = ""
        cases = [("a\r\nb", "a\nb"), ("a\rb", "a\nb"), ("a\nb", "a\nb"),
                 ("\u00e9\u20ac\U0001F600\u0436\u05d0", "\u00e9\u20ac\U0001F600\u0436\u05d0"),
                 ("x\x1b\ty", "x\ty")]
        for text, result in cases:
            expected += result
            keymap = run(options.probe, "type", text)
            line = typed.wait_for(shows(expected), 30)
            check(f"typed {text!r}", shows(expected)(line or ""), line)
            check(f"keymap restored after {text!r}", keymap == "keymap same", keymap)

        run("xdotool", "keydown", "alt")
        expected += "q"
        run(options.probe, "type", "q")
        line = typed.wait_for(shows(expected), 30)
        check("an Alt held by the user does not reach the typed text", shows(expected)(line or ""), line)
        run("xdotool", "keyup", "alt")

        def user(*steps):
            return subprocess.run([options.user, *steps], env=env, timeout=20).returncode == 0

        def held(keysym_vk):
            return run(options.probe, "held", str(keysym_vk)) == "1"

        # A modifier held on the user's keyboard while the program types: the text comes out as
        # given, the key counts as held afterwards (the user still holds it) and as let go once the
        # user lets go.
        modifiers = [("Control_L", 17), ("Shift_L", 16), ("Alt_L", 18)]
        for keysym, vk in modifiers:
            user(f"down:{keysym}")
            expected += "aB\n"
            run(options.probe, "type", "aB\n")
            line = typed.wait_for(shows(expected), 30)
            check(f"{keysym} held by the user: the text typed as given", shows(expected)(line or ""), line)
            check(f"{keysym} still counts as held after the typing", held(vk))
            user(f"up:{keysym}")
            check(f"{keysym} let go counts as let go", not held(vk))

        check("a letter held counts as a key other than a modifier",
              user("down:q") and run(options.probe, "other") == "1")
        user("up:q", "down:Control_L")
        check("Control alone does not", run(options.probe, "other") == "0")
        user("up:Control_L")

        # The combination's Ctrl+C in a window whose selection only a Ctrl+C copies, whatever
        # modifier the user holds; and after a typing that pressed the user's Control again on the
        # synthetic keyboard, then the user let go (a press there would now be dropped).
        clip = subprocess.Popen([options.recorder, "text", "copy me", "no-primary"], env=env, stdout=subprocess.PIPE,
                                text=True)
        processes.append(clip)
        copied = Lines(clip.stdout)
        check("the copy window ready", copied.wait_for(lambda line: line == "ready") == "ready")
        clip_window = run("xdotool", "search", "--sync", "--all", "--pid", str(clip.pid), "--name", "^text recorder$").split()
        check("the copy window does not own the primary selection",
              run(options.probe, "primary", clip_window[0], "0") == "0")
        cases = [("nothing", []), ("Control", ["Control_L"]), ("Shift", ["Shift_L"]), ("Alt", ["Alt_L"]),
                 ("Control and Shift", ["Control_L", "Shift_L"])]
        run("xdotool", "windowactivate", "--sync", clip_window[0])
        for name, keys in cases:
            # Each copy takes the clipboard anew, so each shows as a line of its own.
            user(*[f"down:{k}" for k in keys])
            run(options.probe, "copy")
            line = copied.wait_for(lambda line: line.startswith(("clipboard ", "text ")), 30)
            check(f"with {name} held the Ctrl+C copies the selection", line == 'clipboard "copy me"', line)
            user(*[f"up:{k}" for k in keys])
        user("down:Control_L")
        run(options.probe, "type", "")
        user("up:Control_L")
        run(options.probe, "copy")
        time.sleep(0.3)  # nothing more may come: a "c" typed would show as a text line
        rest = []
        while not copied.queue.empty():
            rest.append(copied.queue.get())
        check("after the user let go of a Control the program had pressed again, the copy types no c",
              not any(line.startswith("text ") for line in rest), rest)

        # Pressed again for the user on the synthetic keyboard, a Control the user then lets go of
        # stays down there until the next look at the keys, which lets go of it; another program's
        # Control through that keyboard (xdotool's here) works again.
        owner = run("xdotool", "search", "--all", "--pid", str(recorder.pid), "--name", "^text recorder$").split()
        run("xdotool", "windowactivate", "--sync", owner[0])
        user("down:Control_L")
        run(options.probe, "type", "")
        user("up:Control_L")
        check("the look after the user let go counts Control up", not held(17))
        run("xdotool", "key", "ctrl+a")
        check("another program's Ctrl+A selects (its Control was not dropped), and the window whose text is "
              "selected owns the primary selection, by its window alone",
              eventually(lambda: run(options.probe, "primary", owner[0], "0") == "1"))
        check("and not another window's program", run(options.probe, "primary", clip_window[0], "0") == "0")
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()
        xdisplay.stop(server)
        log.close()

    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    print("x11 input: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
