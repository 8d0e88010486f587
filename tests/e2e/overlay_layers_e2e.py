#!/usr/bin/env python3
"""End-to-end test of what lies above what on the overlay, of zones only where something is drawn,
and of crops that hold what is on the screen, in the real program under openbox on an X display of
the test's own, signed in against the sign-in stand-in, the page's AI requests answered by the
back-end stand-in. Below the overlay a recording client of one known colour covers the screen.

The same checks run twice in one run of the program: without a compositing manager, then with
xcompmgr started on the display. Each time the user's notes file holds one floating note of the
newest possible order (a note's order is the clock modulo 1,000,000; the capture menu's used to be
99,999, under nine notes in ten):
  - the capture menu opened from the guide orb over the note is on top at its buttons, the screen
    (read from the root window, not from the page) shows it drawn there rather than the note or a
    black box, and a real click on one of them reaches the menu, not the note;
  - with the note's slash commands open, the list reaches below the note and a real click on it
    there runs its command; a click below the note beside the list reaches the client below;
  - with the note still holding the caret (its own insert menu up under the capture menu), crop and
    ask with a real drag over the client sends a picture of the client's colour, and a "Capture
    Area" drag makes a note whose picture is of that colour.
Every wait polls with a generous deadline.
"""

import ctypes
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from floating_notes_e2e import FILE_CALL, Client, notes_file, openbox, user_id  # noqa: E402
from host_e2e import check, run_e2e, stand_in_arguments, webdriver  # noqa: E402
from paint_e2e import Screen, _x11, set_compositor  # noqa: E402
from reply_writer_e2e import FIELD_COLOUR, FIELD_DRAG, of_field_colour, picture_colour  # noqa: E402
from sign_in_e2e import Backend  # noqa: E402
from zones_e2e import CENTRE_OF, click_on, click_until, drag_until, poll, settle, sign_up, stand_in_program  # noqa: E402

SESSION = "overlay-layers"

NOTE = {"x": 560, "y": 380, "width": 800, "height": 260}  # under the middle of the screen, where the menu opens
MENU = '[data-testid="smart-capture-menu"]'
SLASH = '[data-testid="slash-list"]'
SHOWS = "return document.body.innerText.includes(arguments[0])"
BOX = """
const e = document.querySelector(arguments[0]);
if (!e) return null;
const r = e.getBoundingClientRect();
return [r.left, r.top, r.right, r.bottom];
"""
# Whether the topmost element at the point lies inside the element found by the selector.
ON_TOP = """
const [css, x, y] = arguments;
const found = document.querySelector(css);
const hit = document.elementFromPoint(x, y);
return !!found && !!hit && found.contains(hit);
"""


# What the page reports as errors, kept to tell why a step did not happen.
ERRORS = """
window.__errors = [];
const report = console.error.bind(console);
console.error = (...parts) => { window.__errors.push(parts.map(String).join(' ').slice(0, 300)); report(...parts); };
"""


def stored_note():
    now = int(time.time() * 1000)
    return dict(NOTE, **{
        "id": "layered", "title": "<p>layered</p>", "content": "<p></p>", "color": "bg-amber-100", "opacity": 1,
        "zIndex": 999_999, "contextBinding": {"type": "none", "identifier": ""}, "ghostMode": False,
        "minimized": False, "docked": False, "pinned": False, "archived": False, "createdAt": now, "updatedAt": now,
    })


def click_js(driver, css, text):
    return driver.run(
        "const [css, text] = arguments; const b = [...document.querySelectorAll(css)]"
        ".find(e => e.textContent.trim().startsWith(text) || e.getAttribute('aria-label') === text);"
        "if (b) b.click(); return !!b;", css, text)


def screen_row(screen, left, right, y):
    """The (r, g, b) of each screen point from `left` to `right` on row `y`, as the root window shows it."""
    width = right - left
    image = _x11.XGetImage(screen.display, _x11.XDefaultRootWindow(screen.display), left, y, width, 1, 0xffffffff, 2)
    if not image:
        raise RuntimeError("the root window gave no picture")
    raw = ctypes.string_at(ctypes.c_void_p.from_address(image + 16).value, width * 4)
    ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(ctypes.c_void_p.from_address(image + 96).value)(image)
    return [(raw[i + 2], raw[i + 1], raw[i]) for i in range(0, len(raw), 4)]


def menu_drawn(row):
    """Whether a screen row across one of the menu's round buttons shows it drawn: its dark pill
    (the note's colour darkened by nine tenths, not the black of an empty box) with its light icon
    on it, and the note's own colour nowhere."""
    pills = sum(1 for p in row if max(p) < 110 and sum(p) >= 45)
    # The icon's strokes are thin: at best half a pixel's width each, mixed with the pill's dark
    # grey into a light grey, never tinted as a mix with the note's yellow is.
    light = sum(1 for p in row if min(p) >= 110 and max(p) - min(p) <= 15)
    note = sum(1 for p in row if p[0] > 235 and p[1] > 225 and 170 < p[2] < 225)
    return pills >= len(row) // 3 and light >= 4 and note == 0


def open_menu(driver):
    """The guide orb's Shortcuts, Smart Capture: the capture menu opens in its capture view."""
    return (click_js(driver, "#guide-orb-button", "") and poll(lambda: click_js(driver, "button", "Shortcuts"), 10)
            and poll(lambda: click_js(driver, "button", "Smart Capture"), 10)
            and poll(lambda: driver.run(f"return !!document.querySelector('{MENU}')"), 30)
            and poll(lambda: driver.run(CENTRE_OF, f"{MENU} button", "More actions") is not None, 20))


def menu_closed(driver):
    return not driver.run(f"return !!document.querySelector('{MENU}')")


def new_notes(driver, uid, known):
    return [n for n in notes_file(driver, uid) if n["id"] not in known]


def check_menu_over_note(what, driver, display, below, screen):
    """The capture menu opened over the note: on top there, drawn on the screen, and a real click
    on its More actions button reaches it."""
    check(f"{what}: the guide orb's smart capture opens the menu", open_menu(driver),
          driver.run("return document.body.innerText.slice(0, 300)"))
    note = driver.run(BOX, "#note-layered")
    more = None

    def more_over_note():
        nonlocal more
        more = driver.run(CENTRE_OF, f"{MENU} button", "More actions")
        return more is not None and note[0] < more[0] < note[2] and note[1] < more[1] < note[3]

    check(f"{what}: its More actions button lies over the note", poll(more_over_note, 20), (more, note))
    check(f"{what}: and is on top there", driver.run(ON_TOP, MENU, *more),
          driver.run("return document.elementFromPoint(arguments[0], arguments[1])?.outerHTML.slice(0, 200)", *more))
    row, button = [], None

    def drawn():
        # A few rows about the button's centre, across the middle of its round pill, where it is
        # now (the menu may still be moving in): the icon's dots lie on some of them.
        nonlocal button
        button = driver.run(BOX, f"{MENU} button[aria-label='More actions']")
        inset = (button[2] - button[0]) * 0.2
        left, right, middle = int(button[0] + inset), int(button[2] - inset), int((button[1] + button[3]) / 2)
        row[:] = [p for y in range(middle - 4, middle + 5) for p in screen_row(screen, left, right, y)]
        return menu_drawn(row)

    check(f"{what}: the screen shows the menu drawn over the note", poll(drawn, 30),
          (button, sorted(set(row))[:6], sorted(set(row))[-6:]))
    more = driver.run(CENTRE_OF, f"{MENU} button", "More actions")
    check(f"{what}: a click on the button reaches the menu",
          click_until(display, tuple(more), lambda: driver.run(SHOWS, "Extract Text (OCR)")),
          driver.run("return document.body.innerText.slice(0, 300)"))
    check(f"{what}: and nothing of it the client below", below.presses_at(tuple(more)) == 0, below.lines[-3:])
    driver.run(f"document.querySelector('{MENU} button[aria-label=\"Close\"]').click()")
    check(f"{what}: the menu closes", poll(lambda: menu_closed(driver), 20))


def check_slash_list(what, driver, display, below):
    """The note's slash commands: drawn whole below the note, and a zone only where they are."""
    note = driver.run(BOX, "#note-layered")
    editor = (int(note[0]) + 200, int(note[1]) + 110)

    def open_list():
        check(f"{what}: a click into the note's editor gives it the caret",
              click_until(display, editor,
                          lambda: driver.run("return !!document.activeElement?.closest('#note-layered .rich-note-editor')")),
              driver.run("return document.activeElement?.outerHTML.slice(0, 120)"))
        subprocess.run(["xdotool", "type", "/"], env=display.env, timeout=20)
        check(f"{what}: typing a slash opens the list", poll(lambda: driver.run(BOX, SLASH) is not None, 20))
        settle()
        return driver.run(BOX, SLASH)

    listed = open_list()
    check(f"{what}: it reaches below the note", listed[3] > note[3] + 30, (listed, note))
    # Beside the list, under the note: nothing is drawn there, the client gets the click.
    beside = (int(listed[2]) + 60, int(note[3]) + 20)
    before = below.presses_at(beside)
    check(f"{what}: a click below the note beside the list reaches the client below",
          click_until(display, beside, lambda: below.presses_at(beside) > before, seconds=20), below.lines[-3:])

    # On the list, under the note: its last command ("Divider") is drawn there and takes the click.
    if driver.run(BOX, SLASH) is None:
        listed = open_list()
    last = driver.run(f"const b = [...document.querySelectorAll('{SLASH} button')].at(-1); b.scrollIntoView({{block: 'nearest'}});"
                      "const r = b.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];")
    check(f"{what}: the list's last command lies below the note", last[1] > note[3], (last, note))
    before = below.presses_at(tuple(last))
    check(f"{what}: a click on it there runs it: the note gets a divider",
          click_until(display, tuple(last), lambda: driver.run("return !!document.querySelector('#note-layered hr')"),
                      seconds=20),
          (last, driver.run("return document.querySelector('#note-layered .rich-note-editor')?.innerHTML.slice(0, 200)")))
    check(f"{what}: and reaches nothing below", below.presses_at(tuple(last)) == before, below.lines[-3:])


def check_crops(what, driver, display, backend, uid):
    """Crop and ask and "Capture Area", each with a real drag over the client below: their pictures
    are of its colour all over."""
    backend.script([])
    check(f"{what}: the menu opens for crop and ask", open_menu(driver))
    # The note still has the caret on an empty line, so its own insert menu is up where this button
    # lies: the capture menu is on top of it.
    crop = "Crop Selected Area & Ask AI"
    at = driver.run(CENTRE_OF, "button", crop)
    check(f"{what}: the crop button is on top", at is not None and driver.run(ON_TOP, MENU, *at),
          (at, driver.run("return document.elementFromPoint(...arguments)?.outerHTML.slice(0, 200)", *(at or [0, 0]))))
    check(f"{what}: crop and ask freezes the screen",
          click_on(display, driver, "button", crop, shown(driver, '[data-testid="capture-overlay"]')),
          driver.run("return document.body.innerText.slice(0, 300)"))
    check(f"{what}: the drag opens crop and ask", drag_until(display, *FIELD_DRAG, shown(driver, '[data-testid="crop-and-ask"]')))
    asked = len([r for r in backend.requests() if r["path"] == "/ai/crop-ask"])
    check(f"{what}: Ask sends the picture",
          click_on(display, driver, "button", "Ask AI",
                   lambda: len([r for r in backend.requests() if r["path"] == "/ai/crop-ask"]) > asked),
          driver.run("return document.body.innerText.slice(0, 300)"))
    sent = [r["body"].get("base64CroppedImage", "") for r in backend.requests() if r["path"] == "/ai/crop-ask"][asked:]
    found = picture_colour(driver, sent[0]) if sent and sent[0] else None
    check(f"{what}: the picture crop and ask sent holds the colour under the drag", of_field_colour(found),
          (found, [picture[:40] for picture in sent]))
    check(f"{what}: crop and ask closes",
          click_on(display, driver, '[data-testid="crop-and-ask"] button', "Close",
                   lambda: not shown(driver, '[data-testid="crop-and-ask"]')()))

    known = {n["id"] for n in notes_file(driver, uid)}
    check(f"{what}: the menu opens for Capture Area", open_menu(driver))
    check(f"{what}: More actions offers it",
          click_on(display, driver, "button", "More actions", lambda: driver.run(SHOWS, "Capture Area")))
    check(f"{what}: Capture Area freezes the screen",
          click_on(display, driver, "button", "Capture Area", shown(driver, '[data-testid="capture-overlay"]')),
          driver.run("return document.body.innerText.slice(0, 300)"))
    check(f"{what}: a drag makes a note", drag_until(display, *FIELD_DRAG, lambda: new_notes(driver, uid, known), 60),
          (shown(driver, '[data-testid="capture-overlay"]')(), driver.run("return document.body.innerText.slice(0, 300)"),
           [n["id"] for n in notes_file(driver, uid)],
           driver.run("return [document.querySelectorAll('[data-testid=floating-note]').length,"
                      " !!document.querySelector('img[alt=\"Captured Area\"]')]"),
           [e for e in driver.run("return window.__errors") if "firestore" not in e and "Firebase" not in e]))
    saved = new_notes(driver, uid, known)
    if not saved:
        return
    source = driver.run("const h = document.createElement('div'); h.innerHTML = arguments[0];"
                        "return h.querySelector('img')?.getAttribute('src') || ''", saved[0].get("content", ""))
    found = picture_colour(driver, source) if source else None
    check(f"{what}: whose picture holds the colour under the drag", of_field_colour(found), (found, source[:40]))
    check(f"{what}: the frozen screen goes", poll(lambda: not shown(driver, '[data-testid="capture-overlay"]')(), 20))


def shown(driver, selector):
    return lambda: driver.run("return !!document.querySelector(arguments[0])", selector)


def layered_note_only(driver, uid):
    """The notes file holds the one note of the newest order again, and the page reads it anew
    (without the welcome, which would lie over the note's middle)."""
    driver.run("localStorage.setItem(arguments[0], 'true')", f"pivra-welcome-dismissed_{uid}")
    answer = driver.run_async(FILE_CALL, "write", f"notes_{uid}.json", json.dumps([stored_note()]))
    check("the notes file is written", "e" not in answer, answer)
    driver.call("POST", f"/session/{driver.session}/refresh", {})
    driver.wait_loaded()
    check("the note floats", poll(lambda: driver.run(BOX, "#note-layered") is not None, 60),
          driver.run("return document.body.innerText.slice(0, 200)"))
    driver.run(ERRORS)
    settle()


def run_scenario(driver, pivra, display, backend, env, below):
    screen = Screen(env["DISPLAY"])
    manager = None
    driver.start(pivra)
    try:
        check("the client below is on the screen", poll(lambda: below.window() is not None, 20), below.lines)
        driver.wait_loaded()
        sign_up(driver, "layers@example.com")
        uid = user_id(driver)
        check("the signed-in user is known", uid is not None)
        for what in ("no compositing manager", "xcompmgr"):
            if what == "xcompmgr":
                manager = set_compositor(env, True, None)
            layered_note_only(driver, uid)
            check_menu_over_note(what, driver, display, below, screen)
            check_slash_list(what, driver, display, below)
            check_crops(what, driver, display, backend, uid)
    finally:
        driver.stop()
        if manager:
            manager.terminate()
            manager.wait(timeout=10)
        screen.close()


def main():
    def arguments(parser):
        stand_in_arguments(parser)
        parser.add_argument("--recorder", required=True, help="the recording X client of a known colour")

    def run(args):
        below = None
        source = os.path.abspath(args.source)
        try:
            with Backend(source, SESSION) as backend, \
                    stand_in_program(source, os.path.abspath(args.build_dir), backend.page_env) as (pivra, display, env), \
                    openbox(env):
                below = Client(os.path.abspath(args.recorder), env, "client below", (0, 0, 1920, 1080),
                               colour="%02x%02x%02x" % FIELD_COLOUR)
                with webdriver(env) as driver:
                    run_scenario(driver, pivra, display, backend, env, below)
        finally:
            if below:
                below.close()

    return run_e2e("overlay layers end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
