#!/usr/bin/env python3
"""End-to-end test of the default build's AI features, which has no AI service configured.

The program of the default build tree (the one `make run` starts), on an X display of the test's
own without a window manager or compositing manager, signed up on this device. Each AI feature is
started the way a person starts it, through XTest, and says "No AI service is configured for this
program." and offers nothing that could not work:
  1. dictation (Alt+V): the status display says so at once, with no Retry and no voice settings;
  2. the dictionary (Alt+Q, then a word looked up in its panel): its error box says so;
  3. the capture menu (Control and the left button on the desktop, then "Need a hand?" clicked):
     its error bar says so with no Retry, and the window's shape (all that a window shows
     without a compositing manager) takes in the whole bar.
Every wait polls with a generous deadline.
"""

import ctypes
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_combo_e2e import hold_combination  # noqa: E402
from host_e2e import check, run_e2e, webdriver  # noqa: E402
from voice_e2e import press_alt_v  # noqa: E402
from zones_e2e import Display, click_on, poll, settle, sign_up, type_into  # noqa: E402

NO_SERVICE = "No AI service is configured for this program."
PATIENCE = 60
DESKTOP_POINT = (700, 400)  # nothing of the overlay there: a press reaches the desktop

SHAPE_BOUNDING = 0  # the part of a window that the X server draws


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


def overlay_window(env):
    """The program's top-level window and its place on the screen, found by its title."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"Pivra"' in line:
            wid = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
            place = {}
            for field in info.splitlines():
                if "Absolute upper-left" in field:
                    place[field.split()[2][0]] = int(field.split(":")[1])
            return int(wid, 16), (place.get("X", 0), place.get("Y", 0))
    return None, (0, 0)


def drawn_rectangles(env):
    """The rectangles of the screen where the program's window is drawn: without a compositing
    manager the host shapes the window to the page's zones."""
    window, (left, top) = overlay_window(env)
    if window is None:
        return []
    x11 = ctypes.CDLL("libX11.so.6")
    xext = ctypes.CDLL("libXext.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        return []
    try:
        count, ordering = ctypes.c_int(), ctypes.c_int()
        found = xext.XShapeGetRectangles(display, window, SHAPE_BOUNDING, ctypes.byref(count), ctypes.byref(ordering))
        rectangles = [(left + found[i].x, top + found[i].y, found[i].width, found[i].height) for i in range(count.value)]
        if found:
            x11.XFree(found)
        return rectangles
    finally:
        x11.XCloseDisplay(display)


def drawn_whole(env, box):
    """Whether every point of `box` (x, y, width, height), on a 4-pixel grid, is drawn."""
    rectangles = drawn_rectangles(env)
    x, y, width, height = box
    points = [(x + dx, y + dy) for dx in range(1, int(width), 4) for dy in range(1, int(height), 4)]
    return bool(points) and all(any(rx <= px < rx + rw and ry <= py < ry + rh for rx, ry, rw, rh in rectangles)
                                for px, py in points)


BOX_OF = "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left, r.top, r.width, r.height]"
TEXT_OF = "const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null"
BUTTONS_IN = "const e = document.querySelector(arguments[0]); return e ? [...e.querySelectorAll('button')].map(b => b.getAttribute('aria-label') || b.title || b.textContent.trim()) : null"
HUD_BUBBLE = "#voice-orb-transcript"
HUD = "#voice-orb-wrapper"
DICTIONARY = "#floating-dictionary"
MENU = '[data-testid="smart-capture-menu"]'
MENU_ALERT = MENU + ' [role="alert"]'


def shows(driver, css, text=None):
    found = driver.run(TEXT_OF, css)
    return found is not None and (text is None or text in found)


def press_key(display, driver, key, reached, seconds=PATIENCE, patience=5):
    """A key combination through XTest until `reached`() holds: the program registers its
    shortcuts a moment after the sign-in, and a press before then goes nowhere."""
    def attempt():
        subprocess.run(["xdotool", "key", key], env=display.env, timeout=20)
        return poll(reached, patience)
    return poll(attempt, seconds)


def run_scenario(driver, pivra, display):
    driver.start(pivra)
    try:
        driver.wait_loaded(PATIENCE)
        sign_up(driver, "no-service@example.com")
        settle()

        # 1. Dictation.
        check("Alt+V shows the dictation's answer",
              press_alt_v(display, driver, f"return !!document.querySelector('{HUD_BUBBLE}')", seconds=PATIENCE),
              repr(driver.run("return document.body.innerText.slice(0, 300)")))
        check("dictation says that no AI service is configured",
              driver.run(TEXT_OF, HUD_BUBBLE) == NO_SERVICE, repr(driver.run(TEXT_OF, HUD_BUBBLE)))
        buttons = driver.run(BUTTONS_IN, HUD)
        check("and offers only Dismiss: no Retry, no voice settings", set(buttons or []) == {"Dismiss"}, repr(buttons))
        check("nothing is being recorded",
              driver.run("return !document.querySelector('[aria-label=\"Stop & Transcribe\"]')"))
        driver.run("document.querySelector('#voice-orb-transcript button[aria-label=\"Dismiss\"]').click()")
        check("Dismiss closes it", poll(lambda: not shows(driver, HUD), 20))

        # 2. The dictionary.
        check("Alt+Q opens the dictionary",
              press_key(display, driver, "alt+q", lambda: shows(driver, DICTIONARY)),
              repr(driver.run("return document.body.innerText.slice(0, 300)")))
        type_into(driver, DICTIONARY + " input", "serendipity")
        driver.run("[...document.querySelectorAll(arguments[0] + ' button')].find(b => b.textContent.trim() === 'Trace').click()",
                   DICTIONARY)
        check("a look-up says that no AI service is configured",
              poll(lambda: shows(driver, DICTIONARY + ' [role="alert"]', NO_SERVICE), 20),
              repr(driver.run(TEXT_OF, DICTIONARY + ' [role="alert"]')))
        check("and names no fall-back server",
              "fallback" not in (driver.run(TEXT_OF, DICTIONARY) or "").lower(), repr(driver.run(TEXT_OF, DICTIONARY)))
        driver.run("document.querySelector(arguments[0] + ' button[aria-label=\"Close\"]').click()", DICTIONARY)
        check("the dictionary closes", poll(lambda: not shows(driver, DICTIONARY), 20))

        # 3. The capture menu.
        check("Control and the left button on the desktop open the capture menu",
              hold_combination(display, lambda: None, "ctrl", lambda: shows(driver, MENU), seconds=90, point=DESKTOP_POINT),
              repr(driver.run("return document.body.innerText.slice(0, 300)")))
        check("a click on \"Need a hand?\" shows the menu's error bar",
              click_on(display, driver, MENU + " button", "Need a hand?", lambda: shows(driver, MENU_ALERT)),
              repr(driver.run(TEXT_OF, MENU)))
        check("the error bar says that no AI service is configured",
              driver.run(TEXT_OF, MENU_ALERT) == NO_SERVICE, repr(driver.run(TEXT_OF, MENU_ALERT)))
        check("and offers no Retry", "Retry" not in (driver.run(BUTTONS_IN, MENU) or []), repr(driver.run(BUTTONS_IN, MENU)))
        check("the whole error bar is drawn: the window's shape takes it in",
              poll(lambda: drawn_whole(display.env, driver.run(BOX_OF, MENU_ALERT)), 20),
              repr([driver.run(BOX_OF, MENU_ALERT), drawn_rectangles(display.env)]))
        # The same in the menu's larger view, where the bar comes below the menu's other rows.
        check("\"More actions\" opens the menu's larger view",
              click_on(display, driver, MENU + " button", "More actions", lambda: shows(driver, MENU, "Quick Note")),
              repr(driver.run(TEXT_OF, MENU)))
        click_on(display, driver, MENU + " button", "Need a hand?", lambda: shows(driver, MENU_ALERT))
        check("there too the bar says so and is drawn whole",
              shows(driver, MENU_ALERT, NO_SERVICE)
              and poll(lambda: drawn_whole(display.env, driver.run(BOX_OF, MENU_ALERT)), 20),
              repr([driver.run(TEXT_OF, MENU_ALERT), driver.run(BOX_OF, MENU_ALERT), drawn_rectangles(display.env)]))
    finally:
        driver.stop()


def main():
    def arguments(parser):
        parser.add_argument("--pivra", required=True, help="the program of the default build tree")

    def run(args):
        display = Display()
        try:
            with tempfile.TemporaryDirectory() as home:
                runtime = os.path.join(home, "runtime")
                os.mkdir(runtime, 0o700)
                env = dict(display.env, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=os.path.join(home, "data"),
                           XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, "share"),
                           XDG_CONFIG_HOME=os.path.join(home, "config"))
                # No session bus: the tray falls back to its status icon instead of waiting for a host.
                env.pop("DBUS_SESSION_BUS_ADDRESS", None)
                with webdriver(env) as driver:
                    run_scenario(driver, os.path.abspath(args.pivra), display)
        finally:
            display.close()

    return run_e2e("no AI service end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
