#!/usr/bin/env python3
"""End-to-end test of the reply writer's Magic Type and of crop and ask in the real program, under
openbox on an X display of the test's own, signed in against the sign-in stand-in, with the page's
AI requests answered by the back-end stand-in.

A GTK text window with a selected message has the keyboard. The capture combination (XTest) opens
the menu; real clicks pick the Smart Writer, a reply, a tone and "Magic Type":
  - the window gets exactly the plain text of the stand-in's draft, line breaks included, and has
    the keyboard again; the page shows "Typed Draft!";
  - with that window closed and another of the same title open, nothing is typed anywhere and the
    page shows "Typing Error";
  - "Crop Selected Area & Ask AI" with a real drag over a window of a known colour, then Ask: the
    picture the stand-in gets holds that colour, the stand-in's answer shows, and Save Note makes a
    note bound to nothing.
Every wait polls with a generous deadline.
"""

import contextlib
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from capture_combo_e2e import TextView, hold_combination, text_view_arguments  # noqa: E402
from floating_notes_e2e import Client, notes_file, openbox, user_id  # noqa: E402
from host_e2e import check, run_e2e, webdriver  # noqa: E402
from sign_in_e2e import Backend  # noqa: E402
from zones_e2e import CENTRE_OF, click_on, drag_until, poll, settle, sign_up, stand_in_program  # noqa: E402

SESSION = "reply-writer"
MESSAGE = "Can we meet at 3?"
DRAFT = "Sure, **3 pm** works.\n\nSee you *then*."
PLAIN = "Sure, 3 pm works.\n\nSee you then."
POINT = (1000, 700)  # on the bare screen, away from the text window and the menu's place

SHOWS = "return document.body.innerText.includes(arguments[0])"

# A window of a known colour that the crops are cut from, clear of the text windows, the menu's
# places and the guide orb; a drag inside it, away from its edges and from the frame openbox adds.
FIELD_COLOUR = (0xE0, 0x70, 0x2A)
FIELD = (40, 100, 520, 440)  # x, y, width, height
FIELD_DRAG = ((100, 190), (500, 490))
# Each channel within this of the colour: a JPEG of one flat colour stays that close.
COLOUR_TOLERANCE = 12
# A picture (data URL) decoded apart from the page's views, and the share of its pixels that are
# opaque and of the colour, and that are wholly transparent; null when it does not decode.
PICTURE_COLOUR = """
const [source, colour, tolerance] = arguments;
const done = arguments[arguments.length - 1];
const picture = new Image();
picture.onload = () => {
  const canvas = document.createElement('canvas');
  canvas.width = picture.naturalWidth;
  canvas.height = picture.naturalHeight;
  const pen = canvas.getContext('2d');
  pen.drawImage(picture, 0, 0);
  const data = pen.getImageData(0, 0, canvas.width, canvas.height).data;
  let near = 0, clear = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] === 0) clear++;
    else if (data[i + 3] === 255 && [0, 1, 2].every(c => Math.abs(data[i + c] - colour[c]) <= tolerance)) near++;
  }
  const count = data.length / 4;
  done({width: canvas.width, height: canvas.height, near: near / count, clear: clear / count,
        centre: [...pen.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data]});
};
picture.onerror = () => done(null);
picture.src = source;
"""


def colour_field(recorder, env):
    """The window of FIELD_COLOUR at FIELD, shown and not active."""
    field = Client(recorder, env, "colour field", FIELD, colour="%02x%02x%02x" % FIELD_COLOUR)
    check("the window of a known colour is on the screen", poll(lambda: field.window() is not None, 20), field.lines)
    return field


def picture_colour(driver, source):
    """How much of the picture is of the field's colour (see PICTURE_COLOUR)."""
    return driver.run_async(PICTURE_COLOUR, source, list(FIELD_COLOUR), COLOUR_TOLERANCE)


def of_field_colour(found):
    """Whether a picture is the field's colour all over: nothing transparent, nothing black."""
    return bool(found) and found["near"] >= 0.99 and found["clear"] == 0


class TextWindow(TextView):
    """The GTK window with the message selected; prints its whole text after every change."""

    def text(self):
        """The window's text after its last change, or None before any."""
        changes = self.changes()
        return json.loads(changes[-1][5:]) if changes else None


def chat_answer(content):
    return {"choices": [{"index": 0, "message": {"role": "assistant", "content": content}, "finish_reason": "stop"}]}


def shown(driver, selector):
    return lambda: driver.run("return !!document.querySelector(arguments[0])", selector)


def open_menu(display, driver, window, with_text=True, seconds=90):
    """Control and the left button beside the window, held as a user does, until the menu shows;
    `with_text`: until it shows with the window's selection. The combination copies the selection
    with a synthetic Control+C and waits a moment for it: on a loaded machine the window can answer
    too late, and the menu opens as for a bare screen. It is closed and the combination pressed again."""
    deadline = time.time() + seconds
    menu = shown(driver, '[data-testid="smart-capture-menu"]')
    while time.time() < deadline:
        if not hold_combination(display, window.activate, "ctrl", menu, seconds=max(1, deadline - time.time()), point=POINT):
            return False
        if not with_text or poll(lambda: driver.run(CENTRE_OF, "button", "Smart Writer") is not None, 3.0):
            return True
        driver.run("document.querySelector('[data-testid=\"smart-capture-menu\"] button[aria-label=\"Close\"]')?.click()")
        poll(lambda: not menu(), 10)
    return False


def open_writer(display, driver, backend):
    """Smart Writer, Draft Reply, Professional: the writer opens with the stand-in's draft."""
    check("the Smart Writer shows the reply", click_on(display, driver, "button, [aria-label]", "Smart Writer",
                                                         lambda: driver.run(SHOWS, "Draft Reply")))
    # Only now: the menu's own question whether the message wants a reply has had its answer.
    backend.script([{"path": "/chat", "reply": {"json": chat_answer(DRAFT)}}])
    check("a reply asks for a tone", click_on(display, driver, "button", "Draft Reply",
                                              lambda: driver.run(SHOWS, "Select Tone")))
    check("a tone opens the writer with the draft",
          click_on(display, driver, "button", "Professional",
                   lambda: driver.run("return document.querySelector('[aria-label=\"Suggested Copy\"]')?.value === arguments[0]",
                                      DRAFT)),
          driver.run("return document.body.innerText.slice(0, 400)"))


def magic_type(display, driver, reached):
    return click_on(display, driver, "button", "Type draft automatically at active system cursor focus point", reached)


def run_scenario(driver, pivra, display, backend, windows, recorder):
    field = None
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver, "writer@example.com")
        settle()
        uid = user_id(driver)

        # Magic Type into the window the message came from.
        first = windows(MESSAGE)
        check("the text window is on the screen", poll(lambda: first.window() is not None, 20))
        check("the combination opens the menu over the text window", open_menu(display, driver, first))
        open_writer(display, driver, backend)
        check("Magic Type types the draft's plain text into the window",
              magic_type(display, driver, lambda: (first.text() or "").replace(MESSAGE, "", 1) == PLAIN),
              (first.text(), driver.run("return document.body.innerText.slice(0, 300)")))
        check("with nothing else typed", poll(lambda: first.text() == PLAIN, 10), first.text())
        check("the page says so", poll(lambda: driver.run(SHOWS, "Typed Draft!"), 20))
        check("and the window has the keyboard", poll(first.is_active, 20),
              subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=display.env, capture_output=True,
                             text=True, timeout=20).stdout)

        # Its window closed, another of the same title open: nothing typed, "Typing Error".
        first.close()
        backend.script([])
        second = windows(MESSAGE)
        check("a second text window is on the screen", poll(lambda: second.window() is not None, 20))
        check("the combination opens the menu over it", open_menu(display, driver, second))
        open_writer(display, driver, backend)
        second.close()
        other = windows("untouched")
        check("another window of that title is up", poll(lambda: other.window() is not None, 20))
        before = other.text()
        check("Magic Type without its window reports a typing error",
              magic_type(display, driver, lambda: driver.run(SHOWS, "Typing Error")),
              driver.run("return document.body.innerText.slice(0, 300)"))
        time.sleep(1.5)  # what would have been typed has had time to arrive
        check("and types nothing into the other window", other.text() == before, other.text())
        check("the writer stays open", driver.run("return !!document.querySelector('[data-testid=\"smart-reply-assistant\"]')"))
        driver.run("document.querySelector('[data-testid=\"smart-reply-assistant\"] button[aria-label=\"Close\"]').click()")

        # Crop and ask with a real drag over the window of a known colour, from a window with
        # nothing selected that stands clear of it.
        other.close()
        backend.script([])
        blank = windows("")
        check("a window without a selection is up", poll(lambda: blank.window() is not None, 20))
        blank.xdotool("windowmove", "--sync", blank.window(), "1100", "200")
        # Only now: beside the windows above, the window manager would have placed them elsewhere.
        field = colour_field(recorder, display.env)
        check("the combination opens the menu for a crop", open_menu(display, driver, blank, with_text=False))
        check("crop and ask freezes the screen",
              click_on(display, driver, "button", "Crop Selected Area & Ask AI", shown(driver, '[data-testid="capture-overlay"]')),
              driver.run("return document.body.innerText.slice(0, 300)"))
        check("the drag opens crop and ask", drag_until(display, *FIELD_DRAG, shown(driver, '[data-testid="crop-and-ask"]')))
        check("Ask shows the stand-in's answer",
              click_on(display, driver, "button", "Ask AI", lambda: driver.run(SHOWS, "Stand-in answer")),
              driver.run("return document.body.innerText.slice(0, 300)"))
        sent = [r["body"].get("base64CroppedImage", "") for r in backend.requests() if r["path"] == "/ai/crop-ask"]
        found = picture_colour(driver, sent[-1]) if sent else None
        check("the picture it sent holds the colour of the window under the drag", of_field_colour(found),
              (found, [picture[:40] for picture in sent]))
        check("Save Note makes a note",
              click_on(display, driver, "button", "Save as Note",
                       lambda: any("Cropped Screen Analysis" in n.get("content", "") for n in notes_file(driver, uid))))
        saved = [n for n in notes_file(driver, uid) if "Cropped Screen Analysis" in n.get("content", "")]
        check("bound to nothing", saved and saved[0].get("contextBinding", {"type": "none"}).get("type") == "none", saved)
    finally:
        driver.stop()
        if field:
            field.close()


@contextlib.contextmanager
def panels_program(source, build_dir, text_view, window_class=TextWindow, session=SESSION):
    """The back-end stand-in, the program built against it under openbox, and a WebDriver session;
    answers (driver, program, display, back end, windows), where windows(text) opens a text window
    of `window_class` holding `text`, closed on the way out."""
    started = []
    try:
        with Backend(source, session) as backend, \
                stand_in_program(source, build_dir, backend.page_env) as (pivra, display, env), \
                openbox(env), webdriver(env) as driver:

            def windows(text):
                window = window_class(text_view, env, text)
                started.append(window)
                return window

            yield driver, pivra, display, backend, windows
    finally:
        for window in started:
            window.close()


def capture_arguments(parser):
    """The arguments of the tests that cut pictures from the screen."""
    text_view_arguments(parser)
    parser.add_argument("--recorder", required=True, help="the X client that shows a window of a known colour")


def main():
    def run(args):
        with panels_program(os.path.abspath(args.source), os.path.abspath(args.build_dir),
                            os.path.abspath(args.text_view)) as (driver, pivra, display, backend, windows):
            run_scenario(driver, pivra, display, backend, windows, os.path.abspath(args.recorder))

    return run_e2e("reply writer end-to-end", capture_arguments, run)


if __name__ == "__main__":
    sys.exit(main())
