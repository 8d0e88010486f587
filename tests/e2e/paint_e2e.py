#!/usr/bin/env python3
"""End-to-end test of what the overlay shows over the desktop, and of the program's pictures of the
screen, with and without a compositing manager.

The program is built against the local sign-in stand-in, on an X display of the test's own with
openbox and, below everything, a desktop window of one known colour (as a file manager's desktop is). The test
reads the screen itself (XGetImage on the root window, from its own connection): what the user
sees, never what the program says it draws.
  - Without a compositing manager: the sign-in dialog and the dashboard, which take the whole
    screen, show the window below (dimmed is fine, black is not); the guide orb, a round floating
    element, shows the window around it, not black corners; the program's own pictures of the
    screen (capture_fullscreen, capture_area with a real drag, capture_window) taken while a
    full-screen view is open hold the window's colour, neither the overlay's black nor its dimming.
  - xcompmgr started while the program runs: the program follows it, and the same holds.
  - xcompmgr stopped again: the program follows that too.
  - A new start with xcompmgr running: the sign-in dialog shows the window below, and pictures
    hold its colour.
"""

import base64
import ctypes
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dashboard_e2e import open_dashboard  # noqa: E402
from floating_notes_e2e import openbox  # noqa: E402
from host_e2e import check, invoke, run_e2e, stand_in_arguments, webdriver  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import click_on, poll, sign_up, stand_in_program  # noqa: E402

# The window below: a colour far from black, white and grey, so that dimmed it is still itself.
BELOW = (40, 200, 120)
BELOW_SPEC = "title=below|type=desktop|color=28c878|size=1920x1080|at=0,0"
DIALOG = "return !!document.querySelector('[role=dialog]')"
ORB = "#guide-orb-button"
DASHBOARD_OPEN = "return !!document.querySelector('[data-testid=dashboard-card]')"

_x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetSelectionOwner.restype = ctypes.c_ulong
_x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


class Screen:
    """The test's own connection to the display."""

    def __init__(self, name):
        self.display = _x11.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {name}")

    def close(self):
        _x11.XCloseDisplay(self.display)

    def pixels(self, points):
        """The colour (r, g, b) of each screen point, as the root window shows it."""
        out = []
        for x, y in points:
            image = _x11.XGetImage(self.display, _x11.XDefaultRootWindow(self.display), x, y, 1, 1, 0xffffffff,
                                   2)  # ZPixmap
            if not image:
                raise RuntimeError("the root window gave no picture")
            # XImage: width, height, xoffset, format (ints), then the data pointer. One 32-bit pixel.
            raw = ctypes.string_at(ctypes.c_void_p.from_address(image + 16).value, 4)
            # XDestroyImage is a macro: the image's own destroy function, after its obdata.
            ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(ctypes.c_void_p.from_address(image + 96).value)(image)
            out.append((raw[2], raw[1], raw[0]))
        return out

    def compositing(self):
        atom = _x11.XInternAtom(self.display, b"_NET_WM_CM_S0", 0)
        return _x11.XGetSelectionOwner(self.display, atom) != 0


def png_pixels(data, points):
    """The (r, g, b) of each point of an 8-bit RGBA PNG. Rows filtered "None" or "Up" (what the
    program's encoder writes) are read column by column; any other filter, the whole picture."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks, width, height = 8, [], 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "not 8-bit RGBA"
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride = width * 4 + 1
    filters = set(raw[y * stride] for y in range(height))
    out = []
    if filters <= {0, 2}:
        for x, y in points:
            pixel = [0, 0, 0]
            for row in range(y + 1):
                start = row * stride + 1 + x * 4
                if raw[row * stride] == 0:
                    pixel = [0, 0, 0]
                pixel = [(pixel[c] + raw[start + c]) & 0xff for c in range(3)]
            out.append(tuple(pixel))
        return out
    rows, previous = [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xff
            elif kind == 2:
                line[i] = (line[i] + b) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xff
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xff
        rows.append(line)
        previous = line
    return [tuple(rows[y][x * 4:x * 4 + 3]) for x, y in points]


def near(pixel, want, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, want))


def dimmed_below(pixel):
    """The window below as it shows through a dark translucent layer: darker, same hue; black is not."""
    r, g, b = pixel
    if g < 40:
        return False
    scale = g / BELOW[1]
    return scale <= 1.05 and abs(r - BELOW[0] * scale) <= 16 and abs(b - BELOW[2] * scale) <= 16


# Decodes a picture's data URL in the page and answers the (r, g, b) of each point.
DECODE = """
const [url, points] = arguments;
const done = arguments[arguments.length - 1];
fetch(url).then(r => r.blob()).then(createImageBitmap).then(bitmap => {
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  done(points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3))));
}, e => done(String(e)));
"""


class Below:
    """The window of the known colour, and points on it that no view of the page covers."""

    def __init__(self, client, env):
        self.process = subprocess.Popen([client, BELOW_SPEC], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.window = None
        for line in self.process.stdout:
            line = line.strip()
            if line.isdigit():
                self.window = int(line)
            if line == "ready":
                break
        info = subprocess.run(["xwininfo", "-id", str(self.window)], env=env, capture_output=True, text=True).stdout
        value = {l.split(":")[0].strip(): l.split(":")[1].strip() for l in info.splitlines() if ":" in l}
        x, y = int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])
        w, h = int(value["Width"]), int(value["Height"])
        # Near its corners and the middle of its sides: beside the dialogs and the dashboard's card,
        # which keep some way from the screen's edges (the orb's corner is left out where it shows).
        self.points = [(x + 20, y + 20), (x + w - 20, y + 20), (x + 20, y + h - 20), (x + w - 20, y + h - 20),
                       (x + 20, y + h // 2), (x + w - 20, y + h // 2)]

    def points_beside(self, box, margin=40):
        """The points that lie outside `box` (left, top, right, bottom) and its shadow."""
        left, top, right, bottom = box
        return [(x, y) for x, y in self.points
                if not (left - margin <= x <= right + margin and top - margin <= y <= bottom + margin)]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


ORB_BOX = ("const e = document.querySelector(arguments[0]); if (!e) return null;"
           "const r = e.getBoundingClientRect();"
           "return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)]")


def free_points(driver, below):
    """The window's points that no floating element of the page lies on."""
    box = driver.run(ORB_BOX, ORB)
    return below.points_beside(box) if box else below.points


# Starts the area capture; its answer lands in window.__area ({v} or {e}).
START_AREA = """
window.__area = undefined;
window.__PIVRA_HOST__.invoke('capture_area', {}).then(v => { window.__area = {v}; }, e => { window.__area = {e: String(e)}; });
"""


def area_selection_shown(env):
    info = subprocess.run(["xwininfo", "-name", "Pivra area selection"], env=env, capture_output=True, text=True)
    return "IsViewable" in info.stdout


def check_area_capture(what, driver, display, below):
    """The area capture's picture of a dragged area of the window below holds its colour: the
    selection froze the screen without the overlay."""
    driver.run(START_AREA)
    shown = poll(lambda: area_selection_shown(display.env), 20)
    start, end = below.points[0], (below.points[0][0] + 200, below.points[0][1] + 150)
    if shown:
        display.drag(start, end)
    answered = poll(lambda: driver.run("return window.__area !== undefined"), 20)
    answer = driver.run("return window.__area") if answered else None
    url = (answer or {}).get("v") or ""
    pixels = png_pixels(base64.b64decode(url.split(",", 1)[1]), [(10, 10), (100, 75), (190, 140)]) if url else answer
    check(f"{what}: the area capture's picture holds the window below",
          shown and url and all(near(p, BELOW) for p in pixels), (shown, pixels))


def check_full_screen_view(what, driver, screen, below, display=None):
    """With a view open that takes the whole screen: the screen shows the window below through it,
    and the program's pictures of the screen, of an area of it and of that window hold its very
    colour."""
    points, last = free_points(driver, below), []

    def dimmed():
        last[:] = screen.pixels(points)
        return all(dimmed_below(p) for p in last)

    check(f"{what}: the window below shows through the overlay, not black", poll(dimmed, 30), last)

    answer = invoke(driver, "capture_fullscreen")
    image = (answer.get("v") or {}).get("image", "")
    pixels = png_pixels(base64.b64decode(image.split(",", 1)[1]), below.points) if image else answer
    check(f"{what}: the program's picture of the screen holds the window below, undimmed",
          image and all(near(p, BELOW) for p in pixels), pixels)

    answer = invoke(driver, "capture_window", {"hwnd": below.window})
    url = answer.get("v")
    pixels = driver.run_async(DECODE, url, [[200, 300], [900, 600]]) if url else answer
    check(f"{what}: the program's picture of that window holds its colour",
          url and isinstance(pixels, list) and all(near(p, BELOW, 16) for p in pixels), pixels)

    if display:
        check_area_capture(what, driver, display, below)


def check_floating(what, driver, screen, below):
    """With only floating elements up: the orb shows, and around it the window below, not black."""
    check(f"{what}: the guide orb is shown", wait_for(driver, f"return !!document.querySelector('{ORB}')", 30))
    box = driver.run(ORB_BOX, ORB)
    left, top, right, bottom = box
    corners = [(left + 1, top + 1), (right - 2, top + 1), (left + 1, bottom - 2), (right - 2, bottom - 2)]
    centre = ((left + right) // 2, (top + bottom) // 2)
    last = []

    def look():
        last[:] = screen.pixels(corners + [centre] + below.points_beside(box))
        return all(near(p, BELOW) for p in last[:4] + last[5:]) and not near(last[4], BELOW, 40)

    check(f"{what}: the orb's corners and the desktop show the window below, the orb itself is drawn",
          poll(look, 30), (box, last))


def set_compositor(env, on, manager):
    """Starts or stops xcompmgr and waits until the display says so; answers the process."""
    screen = Screen(env["DISPLAY"])
    try:
        if on:
            manager = subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            manager.terminate()
            manager.wait(timeout=10)
            manager = None
        check(f"xcompmgr {'runs' if on else 'has stopped'}", poll(lambda: screen.compositing() == on, 20))
    finally:
        screen.close()
    return manager


def close_dashboard(display, driver):
    return click_on(display, driver, "[aria-label='Close Dashboard']", None,
                    lambda: not driver.run(DASHBOARD_OPEN))


def first_run(driver, pivra, display, env, below):
    """From no compositing manager to one and back, in one run of the program."""
    screen = Screen(env["DISPLAY"])
    manager = None
    driver.start(pivra)
    try:
        driver.wait_loaded()
        check("the sign-in dialog is shown", wait_for(driver, DIALOG, 30))
        check_full_screen_view("sign-in, no compositing manager", driver, screen, below)
        sign_up(driver, "paint@example.com")
        check_floating("signed in, no compositing manager", driver, screen, below)
        check("the dashboard opens", open_dashboard(driver, display))
        check_full_screen_view("dashboard, no compositing manager", driver, screen, below, display)

        manager = set_compositor(env, True, None)
        check_full_screen_view("dashboard, xcompmgr started", driver, screen, below, display)
        check("the dashboard closes", close_dashboard(display, driver))
        check_floating("floating, xcompmgr started", driver, screen, below)

        manager = set_compositor(env, False, manager)
        check_floating("floating, xcompmgr stopped", driver, screen, below)
        check("the dashboard opens again", open_dashboard(driver, display))
        check_full_screen_view("dashboard, xcompmgr stopped", driver, screen, below)
    finally:
        driver.stop()
        if manager:
            manager.terminate()
            manager.wait(timeout=10)
        screen.close()


def second_run(driver, pivra, env, below):
    """A new start with a compositing manager already running."""
    screen = Screen(env["DISPLAY"])
    manager = set_compositor(env, True, None)
    driver.start(pivra)
    try:
        driver.wait_loaded()
        check("the sign-in dialog is shown again", wait_for(driver, DIALOG, 30))
        check_full_screen_view("sign-in, xcompmgr running", driver, screen, below)
    finally:
        driver.stop()
        manager.terminate()
        manager.wait(timeout=10)
        screen.close()


def main():
    def arguments(parser):
        stand_in_arguments(parser)
        parser.add_argument("--client", required=True, help="the X client that opens the window below")

    def run(args):
        with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
            with openbox(env):
                below = Below(os.path.abspath(args.client), env)
                try:
                    with webdriver(env) as driver:
                        first_run(driver, pivra, display, env, below)
                    with tempfile.TemporaryDirectory() as data:
                        env2 = dict(env, PIVRA_DATA_DIR=data)
                        with webdriver(env2) as driver:
                            second_run(driver, pivra, env2, below)
                finally:
                    below.close()

    return run_e2e("overlay paint end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
