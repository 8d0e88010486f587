#!/usr/bin/env python3
"""End-to-end test of the capture combination in the real program: the page's setting arms the
native watcher, and holding the combination on an X display of the test's own sends the page one
"magic_capture_triggered" event with the pointer's position and the text selected in the window
that has the keyboard.

The program is built against the local sign-in stand-in in a build tree of its own, as the zones
test does: the overlay sends its combination only for a signed-in user. A GTK text view with a
selected text holds the keyboard focus (no window manager: the focus stays where it was set), and
the combination is pressed on the bare screen beside it, where the overlay lets the click through.
"""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from host_e2e import check, run_e2e, stand_in_arguments, webdriver  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import poll, settle, sign_up, stand_in_program  # noqa: E402

SELECTED = "capture me"
POINT = (1000, 700)  # beside the text view's window, on the bare screen
LISTEN = """
window.__captures = [];
window.__PIVRA_HOST__.listen('magic_capture_triggered', e => window.__captures.push(e.payload))
  .then(() => { window.__listening = true; });
"""
# The signed-in user's stored combination; the page reads its settings when it starts.
STORE_SETTING = """
const key = Object.keys(localStorage).find(k => k.startsWith('smartCaptureShortcut_') && !k.endsWith('_anonymous'));
if (!key) return false;
localStorage.setItem(key, arguments[0]);
return true;
"""


class TextView:
    """The GTK window with a text, selected; prints "ready" on focus and "text ..." on a change.
    `widget` is the one it focuses first ("text", "readonly" or "button")."""

    def __init__(self, binary, env, text=SELECTED, widget="text"):
        self.env = env
        self.process = subprocess.Popen([binary, widget, text], env=env, stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, timeout=20, capture_output=True, text=True).stdout

    def focus(self):
        """Gives it the keyboard; the overlay's sign-in may hand the focus around before then."""
        self.xdotool("search", "--sync", "--name", "^text recorder$", "windowfocus", "--sync")

    def window(self):
        """Its shown top-level window, or None before it is mapped."""
        found = self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid), "--name", "^text recorder$").split()
        return found[0] if found else None

    def activate(self):
        """Makes it the active window, through the window manager."""
        window = self.window()
        if window:
            self.xdotool("windowactivate", "--sync", window)

    def is_active(self):
        active = self.xdotool("getactivewindow").strip()
        return active != "" and active == self.window()

    def select_all(self):
        """Selects its whole text again (a click into the text places the caret on release)."""
        self.xdotool("key", "--clearmodifiers", "ctrl+a")

    def changes(self):
        return [line for line in self.lines if line.startswith("text ")]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def captures(driver):
    return driver.run("return window.__captures || []")


def listen(driver):
    driver.run(LISTEN)
    return wait_for(driver, "return window.__listening === true", 20)


def hold_combination(display, prepare, modifier, reached, seconds=60, point=POINT):
    """Holds `modifier` and the left button at `point` as a user does (longer than the watcher's
    20 ms look), until `reached`() holds or the time is up; lets go either way. A watcher that has
    not got the page's combination yet fires nothing, so the press is repeated until it does, each
    time after `prepare`() (which gives the window its keyboard and selection back)."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        prepare()
        subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "keydown", modifier, "mousedown", "1"],
                       env=display.env, timeout=20)
        # Long enough that a press which did arrive shows before the next: a loaded machine takes
        # seconds, and a late first event beside a second press would count twice.
        done = poll(reached, 10.0)
        subprocess.run(["xdotool", "mouseup", "1", "keyup", modifier], env=display.env, timeout=20)
        if done:
            return True
    return False


def run_scenario(driver, pivra, display, view):
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver, "capture@example.com")
        settle()
        check("the page listens for the capture event", listen(driver))

        check("the default combination, Control and the left button, sends the page the event",
              hold_combination(display, view.focus, "ctrl", lambda: len(captures(driver)) >= 1), captures(driver))
        first = captures(driver)[0] if captures(driver) else {}
        check("with the selected text of the window that has the keyboard", first.get("text") == SELECTED, first)
        check("and the pointer's place on the page", [first.get("x"), first.get("y")] == list(POINT), first)
        time.sleep(0.5)  # a second event would follow the first within the watcher's next looks
        check("one press gives one event", len(captures(driver)) == 1, captures(driver))
        check("the copy typed nothing into the window", view.changes() == [], view.changes())

        check("the page stores another combination", driver.run(STORE_SETTING, "Alt+LButton"))
        driver.call("POST", f"/session/{driver.session}/refresh", {})
        driver.wait_loaded()
        check("the page comes back signed in",
              wait_for(driver, "return !!document.getElementById('overlay-root') && !document.querySelector('[role=dialog]')",
                       30))
        check("the page listens again", listen(driver))
        check("the page's new setting arms the watcher: Alt and the left button send the event",
              hold_combination(display, view.focus, "alt", lambda: len(captures(driver)) >= 1), captures(driver))

        before = len(captures(driver))
        subprocess.run(["xdotool", "mousemove", str(POINT[0]), str(POINT[1]), "keydown", "ctrl", "mousedown", "1"],
                       env=display.env, timeout=20)
        time.sleep(1.0)  # the watcher looks every 20 ms while a key is down
        subprocess.run(["xdotool", "mouseup", "1", "keyup", "ctrl"], env=display.env, timeout=20)
        time.sleep(0.5)
        check("and the old combination no longer does", len(captures(driver)) == before, captures(driver))
    finally:
        driver.stop()


def text_view_arguments(parser):
    """The arguments of the tests with the GTK text window, beside the stand-ins' own."""
    stand_in_arguments(parser)
    parser.add_argument("--text-view", required=True, help="the GTK window that holds a selected text")


def main():
    def run(args):
        view = None
        try:
            with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
                view = TextView(os.path.abspath(args.text_view), env)
                view.focus()
                check("the text view has the keyboard", poll(lambda: "ready" in view.lines, 20), view.lines)
                with webdriver(env) as driver:
                    run_scenario(driver, pivra, display, view)
        finally:
            if view:
                view.close()

    return run_e2e("capture combination end-to-end", text_view_arguments, run)


if __name__ == "__main__":
    sys.exit(main())
