#!/usr/bin/env python3
"""End-to-end test of what the user writes in a note staying with it, in the program of the
default build tree (accounts on this device), on an X display of the test's own with openbox:
  1. a picture pasted from the desktop's clipboard into a note is stored in the notes file as the
     picture itself (a data URL), never as an address of the page;
  2. while the notes file cannot be written, a notice says so and why, closing the window keeps
     the program running once and says so; once the file can be written, "Try Again" saves
     everything typed meanwhile;
  3. after a restart the note shows the pasted picture.
The notes file is made unwritable by putting a folder in its place, which stops the file
service's rename for every user, root included (a read-only folder does not stop root). Every
wait polls with a generous deadline.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from floating_notes_e2e import FILE_CALL, NOTE_RECT, openbox, user_id  # noqa: E402
from host_e2e import check, invoke, run_e2e, webdriver  # noqa: E402
from zones_e2e import Display, click_until, poll, press_button, sign_up, wait_for  # noqa: E402

PATIENCE = 60
NOTE_ID = "pasted"
NOTICE = "document.querySelector('[data-testid=\"unsaved-notes-notice\"]')?.textContent ?? null"
OVERLAY_UP = "return !!document.getElementById('overlay-root') && !document.querySelector('[role=dialog]')"
PICTURE = (600, 400, "2a9d8f")  # width, height and colour of the copied picture

SHOWN_PICTURE = """
const done = arguments[arguments.length - 1];
const img = document.querySelector('#note-pasted .ProseMirror img');
if (!img) { done(null); return; }
img.decode().then(() => done({src: img.getAttribute('src').slice(0, 22), width: img.naturalWidth}),
                  () => done({src: img.getAttribute('src').slice(0, 22), width: 0}));
"""


def unbound_note():
    now = int(time.time() * 1000)
    return {
        "id": NOTE_ID, "title": "<p>Pictures</p>", "content": "<p>start</p>",
        "x": 200, "y": 150, "width": 520, "height": 420, "color": "bg-white", "opacity": 1, "zIndex": 10,
        "contextBinding": {"type": "none", "identifier": ""},
        "ghostMode": False, "minimized": False, "docked": False, "pinned": False, "archived": False,
        "createdAt": now, "updatedAt": now,
    }


def read_notes(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def stored_content(path):
    notes = read_notes(path) or []
    return next((n.get("content", "") for n in notes if n.get("id") == NOTE_ID), "")


class ClipboardPicture:
    """A picture on the display's clipboard, held by a small GTK program until closed."""

    def __init__(self, python, env):
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard_picture.py")
        self.process = subprocess.Popen([python, helper, *map(str, PICTURE)], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.ready = self.process.stdout.readline().strip() == "ready"

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def click_into_editor(display, driver):
    r = driver.run(NOTE_RECT, f"note-{NOTE_ID}")
    return r is not None and click_until(
        display, (r[0] + 120, r[1] + 150),
        lambda: driver.run(f"return !!document.activeElement?.closest('#note-{NOTE_ID} .rich-note-editor')"))


def run_scenario(driver, pivra, display, python, data):
    env = display.env
    driver.start(pivra)
    try:
        driver.wait_loaded(PATIENCE)
        sign_up(driver, "notes-saving@example.com")
        uid = user_id(driver)
        check("the signed-in user is known", uid is not None)
        path = os.path.join(data, f"notes_{uid}.json")
        answer = driver.run_async(FILE_CALL, "write", f"notes_{uid}.json", json.dumps([unbound_note()]))
        check("the notes file is written", "e" not in answer, answer)
        driver.call("POST", f"/session/{driver.session}/refresh", {})
        driver.wait_loaded(PATIENCE)
        check("the page comes back signed in", wait_for(driver, OVERLAY_UP, PATIENCE))
        check("the note floats", poll(lambda: driver.run(NOTE_RECT, f"note-{NOTE_ID}") is not None, PATIENCE))

        # 1. A picture from the clipboard.
        clipboard = ClipboardPicture(python, env)
        try:
            check("a picture is on the clipboard", clipboard.ready)
            check("a click into the note's editor gives it the caret", click_into_editor(display, driver))
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+v"], env=env, timeout=20)
            check("the pasted picture is stored in the notes file as the picture itself",
                  poll(lambda: 'src="data:image/' in stored_content(path), PATIENCE), stored_content(path)[:200])
            check("and never as an address of the page", "blob:" not in stored_content(path), stored_content(path)[:200])
        finally:
            clipboard.close()

        # 2. The notes file cannot be written: a folder stands in its place.
        held = path + ".held"
        os.rename(path, held)
        os.mkdir(path)
        try:
            check("a click into the editor again", click_into_editor(display, driver))
            subprocess.run(["xdotool", "key", "ctrl+End"], env=env, timeout=20)
            subprocess.run(["xdotool", "type", "--delay", "60", " typed while unsaved"], env=env, timeout=60)
            check("a lasting notice says the notes are not saved",
                  poll(lambda: "Pivra could not save your notes:" in (driver.run(f"return {NOTICE}") or ""), PATIENCE),
                  driver.run(f"return {NOTICE}"))
            pid = next(iter(driver.programs()), None)
            driver.run("setTimeout(() => window.close(), 0);")
            check("closing the window is held back, and the notice says so",
                  poll(lambda: "Pivra did not quit" in (driver.run(f"return {NOTICE}") or ""), PATIENCE),
                  driver.run(f"return {NOTICE}"))
            check("the program keeps running and answering", "v" in invoke(driver, "plugin:app|version")
                  and pid in driver.programs())
        finally:
            os.rmdir(path)
            os.rename(held, path)
        press_button(driver, "Try Again")
        check("once the file can be written the notice goes",
              poll(lambda: driver.run(f"return {NOTICE}") is None, PATIENCE), driver.run(f"return {NOTICE}"))
        content = stored_content(path)
        check("and the file holds what was typed meanwhile and the picture",
              "typed while unsaved" in content and 'src="data:image/' in content, content[:200])
    finally:
        # A start while this copy still runs would hand over to it and open no session.
        check("the program ends", driver.stop(PATIENCE), driver.programs())

    # 3. A restart: the picture is still there.
    driver.start(pivra)
    try:
        driver.wait_loaded(PATIENCE)
        check("after a restart the account is signed in", wait_for(driver, OVERLAY_UP, PATIENCE))
        shown = {}
        check("the note shows the pasted picture, decoded at its size",
              poll(lambda: (shown.update(driver.run_async(SHOWN_PICTURE) or {}) or True)
                   and shown.get("width") == PICTURE[0], PATIENCE), repr(shown))
        check("from the note itself", shown.get("src", "").startswith("data:image/"), repr(shown))
    finally:
        driver.stop(PATIENCE)


def main():
    def arguments(parser):
        parser.add_argument("--pivra", required=True, help="the program of the default build tree")
        parser.add_argument("--python", required=True, help="a Python with GTK's bindings, for the clipboard")

    def run(args):
        display = Display()
        try:
            with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime:
                os.chmod(runtime, 0o700)
                display.env.update(PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime)
                with openbox(display.env), webdriver(display.env) as driver:
                    run_scenario(driver, os.path.abspath(args.pivra), display, args.python, data)
        finally:
            display.close()

    return run_e2e("notes saving end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
