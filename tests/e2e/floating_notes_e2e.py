#!/usr/bin/env python3
"""End-to-end test of floating notes in the real program, under openbox on an X display of the
test's own, signed in against the sign-in stand-in.

The test writes the user's notes file with notes bound to the title of a test X client (a
recording client of a given place and size), and then checks through the real chain (the host's
active-context watcher, the page's placement and zones, the overlay's input shape) that:
  - a bound note floats only while the client is the active window;
  - moving the client moves the note, and the notes file then holds the new place;
  - a click into the note's editor and typed text reach the notes file;
  - a click on a ghost note's body reaches the client below it.
Every wait polls with a generous deadline: the page, the host and the window manager follow each
step a moment later, longer on a loaded machine.
"""

import contextlib
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from host_e2e import check, run_e2e, stand_in_arguments, webdriver  # noqa: E402
from zones_e2e import click_until, poll, sign_up, stand_in_program  # noqa: E402

TARGET_TITLE = "Pivra note target"
OTHER_TITLE = "Pivra other window"
TARGET = (200, 150, 900, 650)  # x, y, width, height of the client the notes are bound to
NOTE_SIZE = (320, 260)
OTHER = (1100, 100, 500, 400)

# A normal note 60 px right and 80 px below the client's corner, and a ghost note further right.
NOTE_OFFSET = (60, 80)
GHOST_OFFSET = (520, 80)


def stored_note(note_id, offset, **fields):
    now = int(time.time() * 1000)
    return dict({
        "id": note_id, "title": f"<p>{note_id}</p>", "content": "<p>start</p>",
        "x": TARGET[0] + offset[0], "y": TARGET[1] + offset[1], "width": NOTE_SIZE[0], "height": NOTE_SIZE[1],
        "color": "bg-amber-100", "opacity": 1, "zIndex": 10,
        "contextBinding": {"type": "window", "identifier": TARGET_TITLE},
        "ghostMode": False, "minimized": False, "docked": False, "pinned": False, "archived": False,
        "createdAt": now, "updatedAt": now, "relativeX": offset[0], "relativeY": offset[1],
    }, **fields)


FILE_CALL = """
const done = arguments[arguments.length - 1];
const fs = window.__PIVRA_HOST__.fs;
const options = { baseDir: fs.BaseDirectory.AppLocalData };
const op = arguments[0] === 'write' ? fs.writeTextFile(arguments[1], arguments[2], options)
                                    : fs.readTextFile(arguments[1], options);
op.then(v => done({v: v === undefined ? null : v}), e => done({e: String(e)}));
"""

NOTE_RECT = """
const n = document.getElementById(arguments[0]);
if (!n) return null;
const r = n.getBoundingClientRect();
return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
"""


class Client:
    """A recording X client of its own title, place and size, and colour (RRGGBB) when given."""

    def __init__(self, binary, env, title, place, colour=None):
        self.process = subprocess.Popen([binary, title, *map(str, place), *([colour] if colour else [])], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        self.env = env

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def window(self):
        return self.lines[0] if self.lines and self.lines[0].isdigit() else None

    def presses_at(self, point):
        return self.lines.count(f"press 1 {point[0]} {point[1]}")

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, timeout=20, capture_output=True)

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def start_openbox(env):
    box = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    root = lambda name: subprocess.run(["xprop", "-root", name], env=env, capture_output=True, text=True).stdout  # noqa: E731

    def switched_to(desktop):
        subprocess.run(["xdotool", "set_desktop", str(desktop)], env=env, capture_output=True, timeout=20)
        return poll(lambda: root("_NET_CURRENT_DESKTOP").rpartition("=")[2].strip() == str(desktop), 2)

    # openbox announces itself before its event loop runs, and a window mapped in between is never
    # managed (nor activated). A switch to another desktop and back is answered only by that loop.
    taken = poll(lambda: "window id" in root("_NET_SUPPORTING_WM_CHECK"), 30)
    if not (taken and poll(lambda: switched_to(1), 30) and poll(lambda: switched_to(0), 30)):
        box.terminate()
        box.wait(timeout=10)
        raise RuntimeError(f"openbox did not take the display (it {'runs' if box.returncode is None else 'ended'})")
    return box


@contextlib.contextmanager
def openbox(env):
    """openbox on the display of `env` while the block runs."""
    box = start_openbox(env)
    try:
        yield box
    finally:
        box.terminate()
        box.wait(timeout=10)


def user_id(driver):
    """The signed-in user's id, from the settings the page stores under it."""
    found = {}

    def look():
        keys = driver.run("return Object.keys(localStorage)")
        for key in keys:
            if key.startswith("fontSize_") and key != "fontSize_anonymous":
                found["uid"] = key[len("fontSize_"):]
                return True
        return False

    poll(look, 30)
    return found.get("uid")


def notes_file(driver, uid):
    answer = driver.run_async(FILE_CALL, "read", f"notes_{uid}.json")
    return json.loads(answer["v"]) if "v" in answer and answer["v"] else []


def stored(driver, uid, note_id):
    return next((n for n in notes_file(driver, uid) if n["id"] == note_id), None)


def activate(client):
    client.xdotool("windowactivate", "--sync", client.window())


def activate_until(client, reached, seconds=60):
    """Activates `client` until `reached`() holds: on a loaded machine something of the overlay's
    (a popup coming up late) can take the activation back before the note follows."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        activate(client)
        if poll(reached, 5.0):
            return True
    return False


def grown(read, size, seconds=30):
    """The box `read` answers once the note has grown to its own `size`, or the last box read. A
    note opens from a smaller scale, and on a loaded machine its spring can stand still for a
    second on the way: looks that agree are no sign that it has come to rest, its own size is."""
    last = {}

    def full():
        last["box"] = read()
        return last["box"] is not None and last["box"][2:] == list(size)

    poll(full, seconds)
    return last.get("box")


def run_scenario(driver, pivra, display, clients):
    env = display.env
    target = clients(TARGET_TITLE, TARGET)
    other = clients(OTHER_TITLE, OTHER)
    driver.start(pivra)
    try:
        check("the test clients are on the screen", poll(lambda: target.window() and other.window(), 20),
              (target.lines, other.lines))
        driver.wait_loaded()
        sign_up(driver, "floating@example.com")
        uid = user_id(driver)
        check("the signed-in user is known", uid is not None, driver.run("return Object.keys(localStorage)"))

        notes = [stored_note("plain", NOTE_OFFSET),
                 stored_note("ghost", GHOST_OFFSET, ghostMode=True, color="bg-blue-100")]
        answer = driver.run_async(FILE_CALL, "write", f"notes_{uid}.json", json.dumps(notes))
        check("the notes file is written", "e" not in answer, answer)
        driver.call("POST", f"/session/{driver.session}/refresh", {})
        driver.wait_loaded()
        check("the page comes back signed in",
              poll(lambda: driver.run("return !!document.getElementById('overlay-root')"), 60))

        # Floats only while its window is active.
        rect = lambda: driver.run(NOTE_RECT, "note-plain")  # noqa: E731
        activate(other)
        check("the bound note floats while its window is active", activate_until(target, lambda: rect() is not None),
              driver.run("return document.body.innerText.slice(0, 200)"))
        activate(other)
        check("and goes away when another window is active", poll(lambda: rect() is None, 30))
        check("and comes back with its window", activate_until(target, lambda: rect() is not None))

        # Follows its window; the file then holds the new place.
        settled = grown(rect, NOTE_SIZE)
        check("the note opens to its own size", settled is not None and settled[2:] == list(NOTE_SIZE), settled)
        target.xdotool("windowmove", "--sync", target.window(), str(TARGET[0] + 100), str(TARGET[1] + 50))
        # Within a pixel: a spring's last steps are fractions of a pixel, which a look can round either way.
        moved = lambda: (r := rect()) is not None and abs(r[0] - settled[0] - 100) <= 1 and abs(r[1] - settled[1] - 50) <= 1  # noqa: E731
        check("moving the window moves the note", poll(moved, 30), (settled, rect()))
        # The place saved is the one the note comes to rest at, which it may still be short of.
        check("the notes file holds the new place",
              poll(lambda: (s := stored(driver, uid, "plain")) is not None and (r := rect()) is not None
                   and [s["x"], s["y"]] == r[:2], 30),
              (stored(driver, uid, "plain"), rect()))

        # A click into the editor and typed text reach the notes file.
        r = rect()
        editor = (r[0] + 80, r[1] + 150)
        check("a click into the note's editor gives it the caret",
              click_until(display, editor,
                          lambda: driver.run("return !!document.activeElement?.closest('#note-plain .rich-note-editor')")),
              driver.run("return document.activeElement?.outerHTML.slice(0, 120)"))
        subprocess.run(["xdotool", "type", "--delay", "60", " typed here"], env=env, timeout=60)
        check("the typed text reaches the notes file",
              poll(lambda: "typed here" in (stored(driver, uid, "plain") or {}).get("content", ""), 30),
              stored(driver, uid, "plain"))

        # A ghost note's body lets the click through to the window below it.
        ghost = driver.run(NOTE_RECT, "note-ghost")
        check("the ghost note floats too", ghost is not None)
        body = (ghost[0] + 100, ghost[1] + 150)
        before = target.presses_at(body)
        check("a click on the ghost note's body reaches the window below",
              click_until(display, body, lambda: target.presses_at(body) > before), target.lines[-3:])
    finally:
        driver.stop()


def main():
    def arguments(parser):
        stand_in_arguments(parser)
        parser.add_argument("--recorder", required=True, help="the recording X client")

    def run(args):
        started = []
        try:
            with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env), \
                    openbox(env):

                def clients(title, place):
                    client = Client(os.path.abspath(args.recorder), env, title, place)
                    started.append(client)
                    return client

                with webdriver(env) as driver:
                    run_scenario(driver, pivra, display, clients)
        finally:
            for client in started:
                client.close()

    return run_e2e("floating notes end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
