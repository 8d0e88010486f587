#!/usr/bin/env python3
"""End-to-end test of smart capture in the real program, under openbox on an X display of the
test's own, signed in against the sign-in stand-in, the page's AI requests answered by the back-end
stand-in.

A GTK text window with a selected sentence is the active window. XTest holds Control and presses
the left button on the sentence:
  - the menu shows at the pointer in its write view; "Save Selected Text" makes a note with the
    sentence, bound to the window's process, and the window is active again;
  - on a window with nothing selected the menu opens in its capture view; "Need a hand?" lists the
    stand-in's suggestions for the screen it was sent; "Capture Area" and a real drag over the
    frozen screen, over a window of a known colour, make a note with the dragged region's picture,
    which holds that colour, and the window is active again;
  - "Extract Text (OCR)" and a drag over the same window send the stand-in a picture of that colour
    to read, and its text shows in the text viewer.
Every wait polls with a generous deadline.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from capture_combo_e2e import TextView, captures, hold_combination, listen  # noqa: E402
from floating_notes_e2e import notes_file, user_id  # noqa: E402
from host_e2e import check, run_e2e  # noqa: E402
from reply_writer_e2e import (FIELD_DRAG, capture_arguments, colour_field, of_field_colour, panels_program,  # noqa: E402
                              picture_colour)
from zones_e2e import click_on, drag_until, poll, settle, sign_up  # noqa: E402

SESSION = "smart-capture"
SENTENCE = "Please send the quarterly figures by Friday."
WINDOW_AT = (600, 400)  # the text window's place: the menu fits at any pointer on it
ON_TEXT = (40, 8)  # from the window's corner: on the first line of the text, within the selection
MENU = '[data-testid="smart-capture-menu"]'
# The menu's box: its holder is placed at the pointer's top centre (20 px above it).
MENU_BOX = """
const menu = document.querySelector(arguments[0]);
if (!menu) return null;
const r = menu.parentElement.getBoundingClientRect();
return [Math.round(r.left + r.width / 2), Math.round(r.top)];
"""
SHOWS = "return document.body.innerText.includes(arguments[0])"
PICTURE_SIZE = """
const done = arguments[arguments.length - 1];
const holder = document.createElement('div');
holder.innerHTML = arguments[0];
const image = holder.querySelector('img');
if (!image) { done(null); return; }
const picture = new Image();
picture.onload = () => done([image.getAttribute('alt'), image.src.slice(0, 23), picture.naturalWidth, picture.naturalHeight]);
picture.onerror = () => done(['unreadable']);
picture.src = image.src;
"""


def place(window):
    """Moves the window to WINDOW_AT and makes it active; answers the screen point on its text."""
    window.xdotool("windowmove", "--sync", window.window(), str(WINDOW_AT[0]), str(WINDOW_AT[1]))
    window.activate()
    # Where the window manager's frame put it (xdotool's own answer is off by the title bar).
    info = subprocess.run(["xwininfo", "-id", window.window()], env=window.env, capture_output=True, text=True,
                          timeout=20).stdout
    corner = [int(line.split(":")[1]) for line in info.splitlines() if "Absolute upper-left" in line]
    return corner[0] + ON_TEXT[0], corner[1] + ON_TEXT[1]


def new_notes(driver, uid, known):
    return [n for n in notes_file(driver, uid) if n["id"] not in known]


def open_menu(display, driver, window, point, selected):
    """Holds the combination on the window until the page hears it (each try gives the window the
    keyboard and, when there is one, its whole text selected again), then waits for the menu: the
    page opens it once it has tested the text field and, without a text, taken its picture of the
    screen, which takes a while on a loaded machine. Answers whether it showed, and the event."""
    def prepare():
        window.activate()
        if selected:
            window.select_all()

    seen = len(captures(driver))
    heard = hold_combination(display, prepare, "ctrl", lambda: len(captures(driver)) > seen, seconds=90, point=point)
    opened = heard and poll(lambda: driver.run(f"return !!document.querySelector('{MENU}')"), 60)
    return opened, (captures(driver)[seen:] or [{}])[-1]


def run_scenario(driver, pivra, display, backend, windows, recorder):
    field = colour_field(recorder, display.env)
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver, "smart-capture@example.com")
        settle()
        uid = user_id(driver)
        check("the signed-in user is known", uid is not None)
        check("the page listens for the capture event", listen(driver))

        # A selected sentence: the write view at the pointer, a note bound to the window's process.
        window = windows(SENTENCE)
        check("the text window is on the screen", poll(lambda: window.window() is not None, 20))
        process = os.path.basename(os.path.realpath(f"/proc/{window.process.pid}/exe"))
        point = place(window)
        check("the text window is active", poll(window.is_active, 20))
        opened, event = open_menu(display, driver, window, point, selected=True)
        check("Control and a click on the selected sentence open the menu", opened,
              driver.run("return document.body.innerText.slice(0, 300)"))
        check("the page got the sentence and the pointer's place",
              event == {"text": SENTENCE, "x": point[0], "y": point[1]}, event)
        check("the menu is at the pointer", driver.run(MENU_BOX, MENU) == [point[0], point[1] - 20],
              (driver.run(MENU_BOX, MENU), point))
        check("in its write view", poll(lambda: driver.run(SHOWS, "Save Selected Text"), 20)
              and not driver.run(SHOWS, "Need a hand?"), driver.run("return document.body.innerText.slice(0, 300)"))

        known = {n["id"] for n in notes_file(driver, uid)}
        check("Save Selected Text makes a note",
              click_on(display, driver, "button", "Save Selected Text", lambda: new_notes(driver, uid, known)),
              driver.run("return document.body.innerText.slice(0, 300)"))
        saved = new_notes(driver, uid, known)
        check("holding the sentence", len(saved) == 1 and SENTENCE in saved[0].get("content", ""), saved)
        check("bound to the window's process",
              saved and saved[0].get("contextBinding") == {"type": "process", "identifier": process},
              (saved and saved[0].get("contextBinding"), process))
        check("the menu goes", poll(lambda: not driver.run(f"return !!document.querySelector('{MENU}')"), 20))
        check("and the text window is active again", poll(window.is_active, 20),
              window.xdotool("getactivewindow", "getwindowname"))

        # Nothing selected: the capture view, the stand-in's suggestions and a picture note.
        window.close()
        window = windows("")
        check("a window without a selection is on the screen", poll(lambda: window.window() is not None, 20))
        point = place(window)
        opened, event = open_menu(display, driver, window, point, selected=False)
        check("the combination on it opens the menu", opened, captures(driver)[-3:])
        check("with no text", event.get("text") == "", event)
        check("in its capture view", poll(lambda: driver.run(SHOWS, "Need a hand?"), 20)
              and not driver.run(SHOWS, "Save Selected Text"), driver.run("return document.body.innerText.slice(0, 300)"))

        labels = ["Explain text recorder", "Extract key points", "Analyze the data"]
        listed = lambda: all(driver.run(  # noqa: E731
            "return !!document.querySelector('[data-testid=suggestions]')?.innerText.includes(arguments[0])", label)
            for label in labels)
        check("Need a hand? lists the stand-in's suggestions", click_on(display, driver, "button", "Need a hand?", listed),
              driver.run("return document.body.innerText.slice(0, 400)"))
        asked = [r["body"] for r in backend.requests() if r["path"] == "/ai/smart-suggestion"]
        check("for a picture of the screen and the window's title",
              len(asked) == 1 and asked[0]["base64Image"].startswith("data:image/")
              and asked[0]["context"]["title"] == "text recorder",
              [{**b, "base64Image": b.get("base64Image", "")[:40]} for b in asked])

        known = {n["id"] for n in notes_file(driver, uid)}
        check("Capture Area freezes the screen",
              click_on(display, driver, "button", "Capture Area",
                       lambda: driver.run("return !!document.querySelector('[data-testid=capture-overlay]')")),
              driver.run("return document.body.innerText.slice(0, 300)"))
        check("a drag over it makes a note", drag_until(display, *FIELD_DRAG, lambda: new_notes(driver, uid, known), 60))
        saved = new_notes(driver, uid, known)
        picture = driver.run_async(PICTURE_SIZE, saved[0].get("content", "")) if len(saved) == 1 else None
        width, height = FIELD_DRAG[1][0] - FIELD_DRAG[0][0], FIELD_DRAG[1][1] - FIELD_DRAG[0][1]
        check("with the dragged region's picture",
              picture == ["Captured Area", "data:image/jpeg;base64,", width, height], picture)
        source = driver.run("const h = document.createElement('div'); h.innerHTML = arguments[0];"
                            "return h.querySelector('img')?.getAttribute('src') || ''", saved[0].get("content", "")) if saved else ""
        found = picture_colour(driver, source) if source else None
        check("which holds the colour of the window under the drag", of_field_colour(found), found)
        check("bound to the window's process",
              saved and saved[0].get("contextBinding") == {"type": "process", "identifier": process},
              saved and saved[0].get("contextBinding"))
        check("the frozen screen goes",
              poll(lambda: not driver.run("return !!document.querySelector('[data-testid=capture-overlay]')"), 20))
        check("and the window is active again", poll(window.is_active, 20),
              window.xdotool("getactivewindow", "getwindowname"))

        # Text recognition cuts the same way: the stand-in is asked to read a picture of the colour.
        opened, _ = open_menu(display, driver, window, point, selected=False)
        check("the combination opens the menu again", opened, captures(driver)[-3:])
        check("More actions offers text recognition",
              click_on(display, driver, "button", "More actions", lambda: driver.run(SHOWS, "Extract Text (OCR)")),
              driver.run("return document.body.innerText.slice(0, 300)"))
        check("Extract Text (OCR) freezes the screen",
              click_on(display, driver, "button", "Extract Text (OCR)",
                       lambda: driver.run("return !!document.querySelector('[data-testid=capture-overlay]')")),
              driver.run("return document.body.innerText.slice(0, 300)"))
        asked_before = len([r for r in backend.requests() if r["path"] == "/chat"])
        check("a drag over it asks the stand-in to read it",
              drag_until(display, *FIELD_DRAG,
                         lambda: len([r for r in backend.requests() if r["path"] == "/chat"]) > asked_before, 60))
        sent = [picture_in_chat(r["body"]) for r in backend.requests() if r["path"] == "/chat"][asked_before:]
        found = picture_colour(driver, sent[0]) if sent and sent[0] else None
        check("with a picture of the colour of the window under the drag", of_field_colour(found),
              (found, [(picture or "")[:40] for picture in sent]))
        check("and the viewer shows what it read", poll(lambda: driver.run(SHOWS, "Stand-in answer"), 30),
              driver.run("return document.body.innerText.slice(0, 300)"))
    finally:
        driver.stop()
        field.close()


def picture_in_chat(body):
    """The picture of a chat request's last message, or None."""
    content = (body.get("messages") or [{}])[-1].get("content")
    if isinstance(content, list):
        return next((part["image_url"]["url"] for part in content if part.get("type") == "image_url"), None)
    return None


def main():
    def run(args):
        with panels_program(os.path.abspath(args.source), os.path.abspath(args.build_dir), os.path.abspath(args.text_view),
                            window_class=TextView, session=SESSION) as (driver, pivra, display, backend, windows):
            run_scenario(driver, pivra, display, backend, windows, os.path.abspath(args.recorder))

    return run_e2e("smart capture end-to-end", capture_arguments, run)


if __name__ == "__main__":
    sys.exit(main())
