#!/usr/bin/env python3
"""End-to-end test of the capture combination in the real program: the page's setting arms the
native watcher, and holding the combination on an X display of the test's own sends the page one
"magic_capture_triggered" event with the pointer's position and the text selected in the window
that has the keyboard.

The program is built against the local sign-in stand-in in a build tree of its own, as the zones
test does: the overlay sends its combination only for a signed-in user. A GTK text view with a
selected text holds the keyboard focus (no window manager: the focus stays where it was set), and
the combination is pressed on the bare screen beside it, where the overlay lets the click through.

The user's own keys and buttons come through the display's own keyboard and pointer (user_input),
apart from the synthetic device the program copies through, as a real keyboard's do. With them:
  - Control let go at times before, during and after the program's copy types nothing into a text
    view with nothing selected, and reads the selection of one that has it;
  - combinations with Shift and Alt read the selection;
  - the dictionary's shortcut, Alt+Q, opens the dictionary with the word selected in the window.
The selected views come in two kinds: one that offers its selection as the primary selection (read
with no key at all) and one that keeps it to itself (read with the program's Ctrl+C).
"""

import json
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
# When the user lets go of Control, in ms after letting go of the button (which is held 40 ms);
# below zero: while the button is still down. The program fires within 20 ms of the press, saves
# what the clipboard holds, sends its Ctrl+C, waits 100 ms for the copy, then puts the clipboard
# back. The clipboard's owner answers each request 100 ms late (a busy program), so the save takes
# a few hundred ms: the table lets go before the Ctrl+C, during the copy and after it.
RELEASE_TIMES_MS = [-15, 0, 50, 150, 250, 400, 600, 900]
SLOW_OWNER_DELAY_MS = 100
MENU_OPEN = "return !!document.querySelector('[data-testid=smart-capture-menu]')"
CLOSE_MENU = "document.querySelector('[data-testid=smart-capture-menu] button[aria-label=\"Close\"]')?.click()"
DICTIONARY_WORD = "return document.querySelector('#floating-dictionary input')?.value ?? null"
CLOSE_DICTIONARY = "document.querySelector('#floating-dictionary button[aria-label=\"Close\"]')?.click()"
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
    `widget` is the one it focuses first ("text", "readonly" or "button"). With `primary` False it
    keeps its selection out of the primary selection, so only a Ctrl+C copies it."""

    def __init__(self, binary, env, text=SELECTED, widget="text", primary=True):
        self.env = env
        self.process = subprocess.Popen([binary, widget, text] + ([] if primary else ["no-primary"]), env=env,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, timeout=20, capture_output=True, text=True).stdout

    def focus(self):
        """Gives it the keyboard; the overlay's sign-in may hand the focus around before then."""
        self.xdotool("search", "--sync", "--all", "--pid", str(self.process.pid), "--name", "^text recorder$",
                     "windowfocus", "--sync")

    def window(self):
        """Its shown top-level window, or None before it is mapped."""
        found = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                             "^text recorder$").split()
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

    def text(self):
        """Its whole text after the last change, or None before any."""
        changes = self.changes()
        return json.loads(changes[-1][5:]) if changes else None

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


class SlowClipboard:
    """A clipboard owner that answers each request late; `claim` makes it the owner again."""

    def __init__(self, binary, env):
        self.process = subprocess.Popen([binary, str(SLOW_OWNER_DELAY_MS), "held before"], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def claim(self):
        self.process.stdin.write("claim\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip() == "claimed"

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


class UserInput:
    """The user's own keyboard and mouse (the display's devices, not XTest's)."""

    def __init__(self, binary, env):
        self.binary = binary
        self.env = env

    def run(self, *steps):
        return subprocess.run([self.binary, *steps], env=self.env, timeout=30).returncode == 0

    def press_with_control(self, release_ms, point=POINT, modifier="Control_L"):
        """`modifier` held, a click of 40 ms at `point`, and `modifier` let go `release_ms` after the
        button (before it, when below zero)."""
        steps = [f"move:{point[0]},{point[1]}", f"down:{modifier}", "wait:60", "bdown:1"]
        if release_ms >= 0:
            steps += ["wait:40", "bup:1", f"wait:{release_ms}", f"up:{modifier}"]
        else:
            steps += [f"wait:{40 + release_ms}", f"up:{modifier}", f"wait:{-release_ms}", "bup:1"]
        return self.run(*steps)


def close_menu(driver):
    """Closes the capture menu an event opened: it takes the keyboard and lies where the next press
    goes."""
    driver.run(CLOSE_MENU)
    check("the capture menu closes", poll(lambda: not driver.run(MENU_OPEN), 10))


def press_table(driver, user, slow, view, on_event):
    """Each release time once, over the slow clipboard owner; `on_event`(release time, event or
    None) after each press, once its event came (or 5 s passed without one: the watcher may miss
    Control let go within its look)."""
    for release in RELEASE_TIMES_MS:
        check("the slow owner has the clipboard", slow.claim())
        view.focus()
        seen = len(captures(driver))
        user.press_with_control(release)
        came = poll(lambda: len(captures(driver)) > seen, 5.0)  # noqa: B023
        if came:
            poll(lambda: driver.run(MENU_OPEN), 10)
            close_menu(driver)
        on_event(release, captures(driver)[seen] if came else None)


def control_release_scenario(driver, user, slow, empty, hidden):
    """Control let go at every time of the table: nothing is typed into a view with nothing selected,
    and the selection of a view that keeps it from the primary selection is read each time."""
    fired = []

    def nothing_typed(release, event):
        if event is not None:
            fired.append(release)
        # The user's own key after each press: whatever the program typed arrives before it.
        empty.focus()
        user.run("down:period", "up:period")
        expected = "." * (RELEASE_TIMES_MS.index(release) + 1)
        check(f"Control let go {release} ms after the click types nothing into the window",
              poll(lambda: empty.text() == expected, 10), (empty.text(), expected))  # noqa: B023

    press_table(driver, user, slow, empty, nothing_typed)
    check("every press that held Control over the click fired",
          all(r in fired for r in RELEASE_TIMES_MS if r >= 0), fired)

    read = []

    def selection_read(release, event):
        if event is not None:
            read.append((release, event.get("text")))

    press_table(driver, user, slow, hidden, selection_read)
    check("each press reads the selection of a window that only a Ctrl+C copies",
          all(text == SELECTED for _, text in read) and all(r in dict(read) for r in RELEASE_TIMES_MS if r >= 0),
          read)
    check("and types nothing into it", hidden.changes() == [], hidden.changes())


def store_combination(driver, combination):
    """Stores the page's combination and reloads the page, which sends it to the host."""
    check(f"the page stores the combination {combination}", driver.run(STORE_SETTING, combination))
    driver.call("POST", f"/session/{driver.session}/refresh", {})
    driver.wait_loaded()
    check("the page comes back signed in",
          wait_for(driver, "return !!document.getElementById('overlay-root') && !document.querySelector('[role=dialog]')",
                   30))
    check("the page listens again", listen(driver))


def modifier_combinations(driver, user, view, hidden):
    """Shift and Alt combinations read the selection, from the primary selection and by Ctrl+C."""
    for combination, keysym in [("Shift+LButton", "Shift_L"), ("Alt+LButton", "Alt_L")]:
        store_combination(driver, combination)
        for name, window in [("offered as the primary selection", view), ("only a Ctrl+C copies", hidden)]:
            seen = len(captures(driver))
            deadline = time.time() + 30
            # The page sends its combination a moment after it loads: pressed again until it fires.
            while time.time() < deadline and len(captures(driver)) == seen:
                window.focus()
                user.press_with_control(100, modifier=keysym)
                poll(lambda: len(captures(driver)) > seen, 3.0)  # noqa: B023
            event = captures(driver)[seen] if len(captures(driver)) > seen else {}
            if event:
                poll(lambda: driver.run(MENU_OPEN), 10)
                close_menu(driver)
            check(f"{combination} reads a selection {name}", event.get("text") == SELECTED, event)
            check(f"{combination} types nothing into the window ({name})", window.changes() == [], window.changes())


def dictionary_shortcut(driver, user, view, hidden):
    """Alt+Q with a word selected in a GTK window opens the dictionary with that word: while Q is
    held the shortcut's grab has the keyboard, so a Ctrl+C then would reach the overlay."""
    for name, window in [("offered as the primary selection", view), ("only a Ctrl+C copies", hidden)]:
        word = None
        deadline = time.time() + 45
        # The page registers its shortcuts a moment after it loads: pressed again until it opens.
        while time.time() < deadline:
            window.focus()
            user.run("down:Alt_L", "wait:30", "down:q", "wait:80", "up:q", "wait:30", "up:Alt_L")
            if poll(lambda: driver.run(DICTIONARY_WORD) is not None, 5.0):
                word = poll_value(lambda: driver.run(DICTIONARY_WORD), 5.0)
                break
        check(f"Alt+Q opens the dictionary with the word selected ({name})", word == SELECTED, word)
        check(f"and types nothing into the window ({name})", window.changes() == [], window.changes())
        driver.run(CLOSE_DICTIONARY)
        check("the dictionary closes", poll(lambda: driver.run(DICTIONARY_WORD) is None, 10))


def poll_value(read, seconds):
    """The first value of `read` that is not empty within the time, else the last one."""
    deadline = time.time() + seconds
    value = read()
    while not value and time.time() < deadline:
        time.sleep(0.1)
        value = read()
    return value


def run_scenario(driver, pivra, display, view, user, slow, empty, hidden):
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
        poll(lambda: driver.run(MENU_OPEN), 10)
        close_menu(driver)

        control_release_scenario(driver, user, slow, empty, hidden)
        dictionary_shortcut(driver, user, view, hidden)
        modifier_combinations(driver, user, view, hidden)

        before = len(captures(driver))
        subprocess.run(["xdotool", "mousemove", str(POINT[0]), str(POINT[1]), "keydown", "ctrl", "mousedown", "1"],
                       env=display.env, timeout=20)
        time.sleep(1.0)  # the watcher looks every 20 ms while a key is down
        subprocess.run(["xdotool", "mouseup", "1", "keyup", "ctrl"], env=display.env, timeout=20)
        time.sleep(0.5)
        check("and the first combination no longer does", len(captures(driver)) == before, captures(driver))
    finally:
        driver.stop()


def text_view_arguments(parser):
    """The arguments of the tests with the GTK text window, beside the stand-ins' own."""
    stand_in_arguments(parser)
    parser.add_argument("--text-view", required=True, help="the GTK window that holds a selected text")


def main():
    def arguments(parser):
        text_view_arguments(parser)
        parser.add_argument("--user-input", required=True, help="keys and buttons of the display's own devices")
        parser.add_argument("--slow-clipboard", required=True, help="a clipboard owner that answers late")

    def run(args):
        views = []
        try:
            with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
                binary = os.path.abspath(args.text_view)
                view = TextView(binary, env)
                empty = TextView(binary, env, text="")
                hidden = TextView(binary, env, primary=False)
                views += [view, empty, hidden]
                for window in (empty, hidden, view):
                    window.focus()
                    check("a text view has the keyboard", poll(lambda: "ready" in window.lines, 20), window.lines)  # noqa: B023
                user = UserInput(os.path.abspath(args.user_input), env)
                slow = SlowClipboard(os.path.abspath(args.slow_clipboard), env)
                views.append(slow)
                with webdriver(env) as driver:
                    run_scenario(driver, pivra, display, view, user, slow, empty, hidden)
        finally:
            for view in views:
                view.close()

    return run_e2e("capture combination end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
