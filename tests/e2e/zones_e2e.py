#!/usr/bin/env python3
"""End-to-end test of the interaction zones: an element that the page marks as a zone takes the
clicks on it, and everywhere else the overlay lets the clicks through to the X client below.

The whole chain is real: the program with its embedded page (built against the local sign-in
stand-in, so that a user can sign in and the overlay shell mounts), the page's scan of the marked
elements and its report to the host, the host's pointer watcher and the window's input shape, and
xdotool pressing the mouse on an X display of the test's own with a full-screen client below the
overlay that records every press it gets.
"""

import contextlib
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402
from host_e2e import check, free_port, run_e2e, stand_in_arguments, webdriver  # noqa: E402
from sign_in_e2e import build_host, start_stand_in, wait_for  # noqa: E402

ZONE = {"x": 100, "y": 120, "width": 240, "height": 160}
INSIDE = (220, 200)
OUTSIDE = (1000, 700)
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the W3C key of a found element


class Display:
    """Xvfb without a window manager (the overlay is not managed anyway), on a display of its own."""

    def __init__(self):
        self.xvfb, name, self.log = xdisplay.start_xvfb()
        self.env = dict(os.environ, DISPLAY=name)

    def click(self, x, y, hold=0.0):
        """A click at (x, y); `hold` keeps the button down that long, as a person's press does, for
        what looks at the button state from time to time rather than hearing every press."""
        if hold <= 0:
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env, timeout=20)
            return
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], env=self.env, timeout=20)
        time.sleep(hold)
        subprocess.run(["xdotool", "mouseup", "1"], env=self.env, timeout=20)

    def drag(self, start, end, steps=5):
        """A press at `start`, a move to `end` in `steps` paced steps and the release there."""
        run = lambda *args: subprocess.run(["xdotool", *args], env=self.env, timeout=20)  # noqa: E731
        run("mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        for step in range(1, steps + 1):
            time.sleep(0.05)
            run("mousemove", str(start[0] + (end[0] - start[0]) * step // steps),
                str(start[1] + (end[1] - start[1]) * step // steps))
        run("mouseup", "1")

    def close(self):
        xdisplay.stop(self.xvfb)


class Recorder:
    """The client below the overlay; its presses arrive as lines "press <button> <x> <y>"."""

    def __init__(self, binary, env):
        self.process = subprocess.Popen([binary], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def wait_for(self, line, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if line in self.lines:
                return True
            time.sleep(0.05)
        return False

    def presses(self):
        return [line for line in self.lines if line.startswith("press")]

    def presses_at(self, point):
        return self.lines.count(f"press 1 {point[0]} {point[1]}")

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def element(driver, css):
    return driver.call("POST", f"/session/{driver.session}/element", {"using": "css selector", "value": css})[ELEMENT]


def type_into(driver, css, text):
    driver.call("POST", f"/session/{driver.session}/element/{element(driver, css)}/value", {"text": text})


def press_button(driver, label):
    driver.run("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === arguments[0]).click()", label)


def press_shown(driver, label):
    """Presses a button once the page shows it: a view follows the press before it by a render."""
    shown = f"return [...document.querySelectorAll('button')].some(b => b.textContent.trim() === {json.dumps(label)})"
    if not wait_for(driver, shown):
        raise RuntimeError(f"the button {label!r} was never shown")
    press_button(driver, label)


def fill_shown(driver, css, text):
    if not wait_for(driver, f"return !!document.querySelector({json.dumps(css)})"):
        raise RuntimeError(f"the field {css} was never shown")
    type_into(driver, css, text)


def sign_up(driver, email="zones@example.com"):
    """A new account through the sign-in dialog's e-mail form, on a device that has been through
    the first-run tutorial (which would otherwise take the whole overlay for itself)."""
    check("the sign-in dialog is shown", wait_for(driver, "return !!document.querySelector('[role=dialog]')"))
    driver.run("localStorage.setItem('pivra-software-initial-onboarding-completed', 'true')")
    press_shown(driver, "Continue with Email")
    press_shown(driver, "Don't have an account? Sign Up")
    fill_shown(driver, 'input[aria-label="Full Name"]', "Zone Test")
    fill_shown(driver, 'input[aria-label="Email address"]', email)
    fill_shown(driver, 'input[aria-label="Password"]', "zones-secret")
    press_shown(driver, "Sign Up")
    check("the overlay of a signed-in user is up",
          wait_for(driver, "return !!document.getElementById('overlay-root') && !document.querySelector('[role=dialog]')"),
          driver.run("return document.body.innerText.slice(0, 300)"))


# A marked element such as a floating view shows, which records the presses that reach it; and a
# record of every press that reaches the page anywhere.
ADD_ZONE = """
window.__pagePresses = [];
document.addEventListener('mousedown', e => window.__pagePresses.push([e.screenX, e.screenY]), true);
const zone = document.createElement('div');
zone.id = 'e2e-zone';
zone.className = 'interaction-zone';
const r = arguments[0];
zone.style.cssText = `position:fixed;left:${r.x}px;top:${r.y}px;width:${r.width}px;height:${r.height}px;` +
  'pointer-events:auto;background:#3b82f6';
document.body.appendChild(zone);
"""


def settle():
    """The page scans at the next frame and reports 40 ms later; the watcher looks every 50 ms."""
    time.sleep(1.0)


def click_until(display, point, reached, seconds=20, hold=0.0, patience=3.0):
    """Clicks at `point` until `reached`() holds, and answers whether it did. The page and the host
    follow a change a moment later (the scan, the send, the pointer watcher), longer on a loaded
    machine: a click before then lands on the other side, which the checks allow for by counting
    from the click that arrived. Each click gets `patience` seconds to show before the next."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        display.click(*point, hold=hold)
        if poll(reached, patience):
            return True
    return False


# The centre of the first element matching the selector whose text, label or title is the given
# one (any, without a text), once it has a size; null otherwise.
CENTRE_OF = """
const [css, text] = arguments;
const found = [...document.querySelectorAll(css)].find(e =>
  !text || e.textContent.trim() === text || e.getAttribute('aria-label') === text || e.title === text);
if (!found) return null;
const r = found.getBoundingClientRect();
if (r.width === 0) return null;
return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
"""


def click_on(display, driver, css, text, reached, seconds=40):
    """Clicks an element's centre, looked up afresh each time (it may still be moving in), until
    `reached`() holds; answers whether it did."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        centre = driver.run(CENTRE_OF, css, text)
        if centre:
            display.click(*centre)
            if poll(reached, 3.0):
                return True
        elif reached():
            # A click that took longer than the look to take effect took the element away.
            return True
        else:
            time.sleep(0.2)
    return reached()


def drag_until(display, start, end, reached, seconds=40):
    """Drags from `start` to `end` with the left button, as a hand does, until `reached`() holds: a
    view that has just shown takes the mouse once the host has applied its zones."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        display.drag(start, end)
        if poll(reached, 3.0):
            return True
    return False


def poll(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def page_presses_at(driver, point):
    return driver.run("return window.__pagePresses.filter(p => p[0] === arguments[0] && p[1] === arguments[1]).length",
                      point[0], point[1])


def run_scenario(driver, pivra, display, recorder):
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver)
        settle()

        check("with nothing marked, a click passes through to the client below",
              click_until(display, INSIDE, lambda: recorder.presses_at(INSIDE) >= 1), recorder.lines[-3:])

        driver.run(ADD_ZONE, ZONE)
        settle()
        check("a click on the marked element reaches the page",
              click_until(display, INSIDE, lambda: page_presses_at(driver, INSIDE) >= 1),
              driver.run("return window.__pagePresses"))
        before, page_before = len(recorder.presses()), len(driver.run("return window.__pagePresses"))
        display.click(*INSIDE)
        display.click(*OUTSIDE)
        check("a click elsewhere reaches the client below",
              recorder.wait_for(f"press 1 {OUTSIDE[0]} {OUTSIDE[1]}"), recorder.lines[-3:])
        time.sleep(0.3)
        # An earlier click that the page took late may still come in; only where each of these two
        # went counts here.
        page = driver.run("return window.__pagePresses")
        check("each click reached only one of them",
              list(INSIDE) in page[page_before:] and list(OUTSIDE) not in page and
              recorder.presses()[before:] == [f"press 1 {OUTSIDE[0]} {OUTSIDE[1]}"],
              (page[page_before:], recorder.presses()[before:]))

        driver.run("document.getElementById('e2e-zone').remove()")
        settle()
        passed_before = recorder.presses_at(INSIDE)
        check("once the element is gone its place lets clicks through again",
              click_until(display, INSIDE, lambda: recorder.presses_at(INSIDE) > passed_before), recorder.presses())
    finally:
        driver.stop()


@contextlib.contextmanager
def stand_in_program(source, build_dir, page_env=None):
    """The program built against a sign-in stand-in of its own, an X display of its own and the
    environment to start programs on it with; answers (program, display, environment)."""
    stand_in_port = free_port()
    stand_in = start_stand_in(source, stand_in_port)
    display = None
    try:
        pivra = build_host(source, build_dir, f"http://127.0.0.1:{stand_in_port}", page_env)
        display = Display()
        with tempfile.TemporaryDirectory() as home:
            runtime = os.path.join(home, "runtime")
            os.mkdir(runtime, 0o700)
            env = dict(display.env, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=os.path.join(home, "data"),
                       XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, "share"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"))
            # No session bus: the tray falls back to its status icon instead of waiting for a host.
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            yield pivra, display, env
    finally:
        if display:
            display.close()
        stand_in.terminate()
        stand_in.wait(timeout=10)


def run_with_recorder(name, scenario):
    """Runs `scenario`(driver, program, display, recorder) with a recording client below the
    overlay; answers the exit code."""
    def arguments(parser):
        stand_in_arguments(parser)
        parser.add_argument("--recorder", required=True, help="the X client that records the presses below")

    def run(args):
        recorder = None
        try:
            with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
                recorder = Recorder(os.path.abspath(args.recorder), env)
                check("the client below is on the screen", recorder.wait_for("ready", 10), recorder.lines)
                with webdriver(env) as driver:
                    scenario(driver, pivra, display, recorder)
        finally:
            if recorder:
                recorder.close()

    return run_e2e(name, arguments, run)


def main():
    return run_with_recorder("zones end-to-end", run_scenario)


if __name__ == "__main__":
    sys.exit(main())
