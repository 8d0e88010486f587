#!/usr/bin/env python3
"""End-to-end test of what the program learns of the window in front, and what it types there, in
the real program under openbox on an X display of the test's own, signed in against the sign-in
stand-in:
  - the window in front when the program starts is told to the page: a note bound to it floats
    after the page loads, with no other window brought forward first;
  - a window named only in WM_NAME (Latin-1, or compound text as xterm writes it) reaches the page
    with its whole title;
  - typing never runs a command in a terminal: xterm is no text field, and a text with a line
    break typed into it stays one line until the user presses Return (the line break is a space).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from floating_notes_e2e import FILE_CALL, NOTE_RECT, openbox, stored_note, user_id  # noqa: E402
from host_e2e import check, invoke, run_e2e, stand_in_arguments, webdriver  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import poll, sign_up, stand_in_program  # noqa: E402

# The window in front at start, named only in WM_NAME as Latin-1; and two named in compound text:
# xterm's "Grüße € u8" (a switch to ISO 8859-15 for one character) and "日本語 ok" (JIS X 0208).
START_TITLE = "Pivra caf\u00e9 notes"
COMPOUND_TITLES = [("4772fcdf65201b2d62a4207538", "Grüße € u8"), ("1b242842467c4b5c386c1b2842206f6b", "日本語 ok")]
LISTEN = """
window.__contexts = [];
window.__PIVRA_HOST__.listen('active-context-update', e => window.__contexts.push(e.payload))
  .then(() => { window.__listening = true; });
"""


class Windows:
    """The test's X client with windows named only in WM_NAME; their ids in the order given."""

    def __init__(self, binary, env, specs):
        self.process = subprocess.Popen([binary, *specs], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="latin-1")
        self.ids = []
        for line in self.process.stdout:
            line = line.strip()
            if line == "ready":
                break
            self.ids.append(line)
        self.env = env

    def activate(self, window):
        return subprocess.run(["xdotool", "windowactivate", "--sync", window], env=self.env, timeout=20).returncode == 0

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def active_window(env):
    return subprocess.run(["xdotool", "getactivewindow"], env=env, capture_output=True, text=True,
                          timeout=20).stdout.strip()


def start_scenario(driver, pivra, windows, start_window):
    """The program starts with a window in front; the page, loaded anew over it, floats the note
    bound to it."""
    check("the window is in front before the program starts", windows.activate(start_window))
    driver.start(pivra)
    driver.wait_loaded()
    sign_up(driver, "front@example.com")
    uid = user_id(driver)
    check("the signed-in user is known", uid is not None)
    note = stored_note("start", (60, 80), contextBinding={"type": "window", "identifier": START_TITLE})
    answer = driver.run_async(FILE_CALL, "write", f"notes_{uid}.json", json.dumps([note]))
    check("the notes file is written", "e" not in answer, answer)
    driver.call("POST", f"/session/{driver.session}/refresh", {})
    driver.wait_loaded()
    check("the page comes back signed in",
          poll(lambda: driver.run("return !!document.getElementById('overlay-root')"), 60))
    check("the window is still the one in front", active_window(windows.env) == start_window,
          (active_window(windows.env), start_window))
    check("the note bound to the window in front at start floats, with no other window brought forward",
          poll(lambda: driver.run(NOTE_RECT, "note-start") is not None, 30),
          driver.run("return document.body.innerText.slice(0, 200)"))


def titles_scenario(driver, windows, titled):
    """Each window named only in WM_NAME reaches the page with its whole title."""
    driver.run(LISTEN)
    check("the page listens for the active context", wait_for(driver, "return window.__listening === true", 20))
    for window, title in titled:
        windows.activate(window)
        check(f"the window named {title!r} in WM_NAME reaches the page with that title",
              poll(lambda: title in driver.run("return window.__contexts.map(c => c.title)"), 20),  # noqa: B023
              driver.run("return window.__contexts.map(c => c.title)"))


def terminal_scenario(driver, env, folder):
    """Typing into xterm: it is no text field, and a line break in the text runs nothing."""
    terminal = subprocess.Popen(["xterm", "-T", "pivra terminal", "-e", "sh"], env=dict(env, PS1="$ "), cwd=folder)

    def terminal_window():
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(terminal.pid), "--class",
                                "xterm"], env=env, capture_output=True, text=True, timeout=20).stdout.split()
        return found[0] if found else None

    try:
        check("the terminal is on the screen", poll(lambda: terminal_window() is not None, 20))
        window = terminal_window() or ""
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, timeout=20)
        check("the terminal is in front", poll(lambda: active_window(env) == window, 10))

        answer = invoke(driver, "check_text_field_focus")
        check("a terminal in front is no text field", answer == {"v": False}, answer)
        answer = invoke(driver, "type_text_at_cursor", {"text": "touch first\ntouch second"})
        check("the text is typed", answer == {"v": None}, answer)
        # The user ends the line: whatever the typing sent arrived before this key.
        subprocess.run(["xdotool", "key", "Return"], env=env, timeout=20)
        created = lambda name: os.path.exists(os.path.join(folder, name))  # noqa: E731
        check("the line runs once the user presses Return", poll(lambda: created("second"), 20), os.listdir(folder))
        check("as one command: the line break was no Enter (\"touch first touch second\" made a file \"touch\")",
              created("first") and created("touch"), os.listdir(folder))
    finally:
        terminal.kill()
        terminal.wait()


def main():
    def arguments(parser):
        stand_in_arguments(parser)
        parser.add_argument("--x-client", required=True, help="the X client with windows of chosen names")

    def run(args):
        if shutil.which("xterm") is None:
            check("xterm is installed (scripts/install-deps.sh)", False)
            return
        windows = None
        with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env), \
                openbox(env), tempfile.TemporaryDirectory() as folder:
            try:
                # "\udce9" goes out as the byte 0xE9: the title in Latin-1.
                specs = ["title=Pivra caf\udce9 notes|legacy"] + [f"ctext={code}" for code, _ in COMPOUND_TITLES]
                windows = Windows(os.path.abspath(args.x_client), env, specs)
                check("the titled windows are on the screen", len(windows.ids) == 3, windows.ids)
                with webdriver(env) as driver:
                    try:
                        start_scenario(driver, pivra, windows, windows.ids[0])
                        titled = [(windows.ids[i + 1], title) for i, (_, title) in enumerate(COMPOUND_TITLES)]
                        titles_scenario(driver, windows, titled + [(windows.ids[0], START_TITLE)])
                        terminal_scenario(driver, env, folder)
                    finally:
                        driver.stop()
            finally:
                if windows:
                    windows.close()

    return run_e2e("windows in front end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
