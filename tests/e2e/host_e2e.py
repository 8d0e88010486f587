#!/usr/bin/env python3
"""End-to-end test of the native host: the real executable, its embedded page and its command
channel, driven through WebKitWebDriver on the X display of the test run."""

import argparse
import base64
import contextlib
import ctypes
import glob
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
              "(KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36")
ORIGIN = "pivra-app://localhost"

passed = 0
failed = 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok   {name}")
    else:
        failed += 1
        print(f"FAIL {name} {detail}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, port, process=None):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        self.process = process  # the WebDriver, parent of the programs it starts

    # A call's time limit only ends a hung call: on a loaded machine a script or a screenshot of the
    # page can take far longer than its usual moment.
    def call(self, method, path, body=None, timeout=120):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"null")["value"]
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:400]!r}") from None

    def start(self, binary):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
        # The WebDriver answers once the program is up with its page's web process: a loaded
        # machine, or a build just before, can take minutes.
        self.session = self.call("POST", "/session", caps, timeout=300)["sessionId"]

    def stop(self, seconds=60):
        """Ends the session, and answers whether its program has ended within `seconds`: the
        session's end does not wait for it, and a program started again before then hands over to
        the one that is leaving (one instance per user) and never opens a session."""
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=20)
            except Exception:
                pass
            self.session = None
        deadline = time.time() + seconds
        while self.programs() and time.time() < deadline:
            time.sleep(0.05)
        return not self.programs()

    def programs(self):
        """The programs this WebDriver started that still run."""
        running = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    state, parent = f.read().rsplit(")", 1)[1].split()[:2]
            except (OSError, ValueError):
                continue
            if self.process and int(parent) == self.process.pid and state != "Z":
                running.append(int(entry))
        return running

    def run(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/sync",
                         {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/async",
                         {"script": script, "args": list(args)})

    def wait_loaded(self, seconds=120):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                state = self.run("return [document.readyState, location.href]")
                if state[0] == "complete" and state[1].startswith(ORIGIN):
                    return state[1]
            except RuntimeError:
                pass
            time.sleep(0.1)
        raise RuntimeError("the page never loaded")


# Calls a command through the page's host object; answers {"v": result} or {"e": error}.
CALL = ("const done = arguments[arguments.length - 1];"
        "window.__PIVRA_HOST__.invoke(arguments[0], arguments[1])"
        "  .then(v => done({v: v === undefined ? null : v}), e => done({e}));")


def invoke(driver, command, args=None):
    return driver.run_async(CALL, command, args or {})


def make_desktop(home):
    """A desktop of our own for the program: its config and data folders, and one program that
    handles web, mail and telephone addresses by writing them to a file instead of opening them."""
    config = os.path.join(home, "config")
    share = os.path.join(home, "share")
    os.makedirs(os.path.join(share, "applications"))
    os.makedirs(config)
    opened = os.path.join(home, "opened.txt")
    recorder = os.path.join(home, "record-open")
    with open(recorder, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{opened}'\n")
    os.chmod(recorder, 0o755)
    schemes = ["http", "https", "mailto", "tel"]
    with open(os.path.join(share, "applications", "pivra-test-opener.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Pivra test opener\nNoDisplay=true\n"
                f"Exec={recorder} %u\n"
                "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" +
                "".join(f"x-scheme-handler/{s}=pivra-test-opener.desktop\n" for s in schemes))
    return {"XDG_CONFIG_HOME": config, "XDG_DATA_HOME": share}, opened


def opened_addresses(opened, count, seconds=10):
    """The addresses the desktop was handed, once there are `count` of them (or after a wait)."""
    deadline = time.time() + seconds
    lines = []
    while time.time() < deadline:
        if os.path.exists(opened):
            with open(opened) as f:
                lines = f.read().splitlines()
            if len(lines) >= count:
                break
        time.sleep(0.05)
    return lines


def missing_prerequisite():
    """What an end-to-end run lacks to start at all (the display, the WebDriver), or None."""
    if not os.environ.get("DISPLAY"):
        return "no DISPLAY: the end-to-end test needs the test run's virtual display"
    if not shutil.which("WebKitWebDriver"):
        return "WebKitWebDriver is missing"
    return None


def stand_in_arguments(parser):
    """The arguments of the tests that build the program against the stand-ins."""
    parser.add_argument("--source", required=True, help="the repository's root")
    parser.add_argument("--build-dir", required=True, help="a build tree for the stand-in host")


def run_e2e(name, arguments, scenario):
    """Runs one end-to-end test: `arguments`(parser) declares its arguments, `scenario`(args) runs it.
    A broken step fails the test, it never hangs it. Prints the tally and answers the exit code."""
    parser = argparse.ArgumentParser()
    arguments(parser)
    args = parser.parse_args()
    missing = missing_prerequisite()
    if missing:
        print(missing)
        return 1
    try:
        scenario(args)
    except Exception as e:
        check(f"{name} run", False, str(e))
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


@contextlib.contextmanager
def webdriver(env):
    """A WebKitWebDriver of the test's own with the given environment, which the programs it
    starts inherit; stopped on the way out whatever happened."""
    port = free_port()
    process = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        driver = Driver(port, process)
        # Listening takes it a moment, many on a loaded machine.
        deadline = time.time() + 60
        while True:
            try:
                driver.call("GET", "/status", timeout=5)
                break
            except Exception:
                if time.time() > deadline or process.poll() is not None:
                    raise RuntimeError("the WebDriver never answered") from None
                time.sleep(0.05)
        yield driver
    finally:
        stop(process)


def stop(process):
    """Ends a process the test started, forcibly when it does not end in 10 s."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()


def user_click(driver, css):
    """A click of the user's own, made by the web view's automation as mouse input."""
    found = driver.call("POST", f"/session/{driver.session}/element", {"using": "css selector", "value": css})
    element = list(found.values())[0]
    driver.call("POST", f"/session/{driver.session}/element/{element}/click", {})


def page_is_ours(driver, seconds):
    """Whether the main frame holds our page with its host object, after a navigation had time."""
    try:
        driver.wait_loaded(seconds)
    except RuntimeError:
        return False
    return driver.run("return typeof window.__PIVRA_HOST__") == "object"


def test_navigation(driver, pivra, opened):
    """The main frame never leaves our origin; frames hold what the page made; only the user's own
    click or window request reaches the desktop, and a link of any length leaves the program up."""
    driver.start(pivra)
    try:
        driver.wait_loaded()
        invoke(driver, "plugin:window|show", {"label": "main"})

        frames = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "const heard = [];"
            "window.addEventListener('message', m => heard.push(m.data));"
            "const say = w => `<script>parent.postMessage('${w}', '*')<\\/script>`;"
            "const add = f => { document.body.appendChild(f); return f; };"
            "const frame = src => { const f = document.createElement('iframe'); f.src = src; return add(f); };"
            "const blank = frame('about:blank');"
            "const s = document.createElement('iframe'); s.srcdoc = say('srcdoc'); add(s);"
            "frame('data:text/html,' + encodeURIComponent(say('data')));"
            "frame(URL.createObjectURL(new Blob([say('blob')], {type: 'text/html'})));"
            "frame('https://pivra.app/frame-load');"
            # Frames load at their own pace on a busy machine: report once the three have spoken (and a
            # moment more for anything that should not), or after 20 s.
            "const started = Date.now();"
            "const report = () => done({heard: heard.sort(), blank: blank.contentDocument && blank.contentDocument.URL});"
            "const look = () => heard.length >= 3 ? setTimeout(report, 500)"
            "  : Date.now() - started > 20000 ? report() : setTimeout(look, 100);"
            "look();")
        check("frames load about:blank, about:srcdoc, data: and blob: documents",
              frames == {"heard": ["blob", "data", "srcdoc"], "blank": "about:blank"}, repr(frames))

        for address in ["about:blank", "about:srcdoc", "data:text/html,<p>away</p>", "blob"]:
            driver.run("window.__stay = 1; const a = arguments[0];"
                       "setTimeout(() => { location.href = a === 'blob' ? URL.createObjectURL("
                       "  new Blob(['<p>away</p>'], {type: 'text/html'})) : a; }, 10);", address)
            time.sleep(1)
            check(f"the main frame does not stay on {address}", page_is_ours(driver, 10), address)

        driver.run(
            "const place = (e, i) => { e.style.cssText = `position:fixed;left:0;top:${40 * i}px;z-index:2147483647;`"
            "  + 'display:block;width:200px;height:30px;background:#fff'; document.body.append(e); };"
            "arguments[0].forEach(([id, href, target], i) => {"
            "  const a = document.createElement('a'); a.id = id; a.href = href; a.textContent = id;"
            "  if (target) a.target = target;"
            "  place(a, i);"
            "});"
            "const b = document.createElement('button'); b.id = 'opener'; b.textContent = 'open';"
            "b.onclick = () => { window.__opened = window.open('https://pivra.app/window-open'); };"
            "place(b, arguments[0].length);",
            [["plain", "https://pivra.app/clicked", ""], ["blank", "https://pivra.app/blank-clicked", "_blank"],
             ["long", "https://pivra.app/" + "a" * 50_000, "_blank"],
             ["scripted", "https://pivra.app/scripted", ""]])
        driver.run("document.getElementById('scripted').click();"
                   "window.open('https://pivra.app/script-open');")
        user_click(driver, "#plain")
        check("a link the user clicks leaves the page in place", page_is_ours(driver, 10))
        user_click(driver, "#blank")
        user_click(driver, "#opener")
        user_click(driver, "#long")
        check("a link past the length limit leaves the program running",
              invoke(driver, "plugin:app|version") == {"v": "0.2.40"})
        got = invoke(driver, "plugin:shell|open", {"path": "https://pivra.app/" + "b" * 50_000})
        check("the link opener says why a long address does not open",
              got == {"e": "the address is longer than 32768 characters"}, repr(got)[:200])
        got = opened_addresses(opened, 4, seconds=20)
        check("the desktop was handed only what the user asked for",
              sorted(got) == ["https://pivra.app/blank-clicked", "https://pivra.app/clicked",
                              "https://pivra.app/window-open"], repr(got)[:300])
    finally:
        driver.stop()


def png_size(data):
    """Width and height of a PNG picture, or None when the bytes are not one."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def test_idle_screenshot(driver):
    """WebDriver's picture of the shown page comes while the page is at rest: the screenshot waits
    for the page's next frame, and drawing without the engine's compositing makes none at rest."""
    size = driver.run("return [window.innerWidth, window.innerHeight]")
    time.sleep(2)  # the page's first work after the reveal is over: it is at rest when asked
    for attempt in ("first", "second"):
        try:
            shot = base64.b64decode(driver.call("GET", f"/session/{driver.session}/screenshot", timeout=60))
        except Exception as e:  # a screenshot that never comes times out
            shot = repr(e).encode()
        check(f"a screenshot of the page at rest comes ({attempt})", png_size(shot) == tuple(size),
              (png_size(shot), size, shot[:80]))


def stored_locally(data, key, value):
    """Whether the web view's local storage on disk (in the data folder `data`) holds `key` =
    `value`; the web view writes it there a moment after the page sets it."""
    for path in glob.glob(os.path.join(data, "EBWebView", "data", "localstorage", "*.localstorage")):
        try:
            with contextlib.closing(sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)) as db:
                row = db.execute("SELECT value FROM ItemTable WHERE key = ?", (key,)).fetchone()
        except sqlite3.Error:
            continue
        if row is not None and bytes(row[0]).decode("utf-16-le", "replace") == value:
            return True
    return False


def main_window_map_state():
    """Map state of our top-level window, found by its title among the root's children."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"Pivra"' in line:
            wid = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
            for l in info.splitlines():
                if "Map State:" in l:
                    return l.split(":", 1)[1].strip()
    return None


def first_map_state(seen, stop):
    """Records the map state of our window when it first exists; the page reveals it a moment
    after it loads, which on a busy machine can come before the test looks."""
    while not stop.is_set() and not seen:
        state = main_window_map_state()
        if state:
            seen.append(state)
        time.sleep(0.02)


def test_program(driver, pivra):
    seen, stop = [], threading.Event()
    watcher = threading.Thread(target=first_map_state, args=(seen, stop))
    watcher.start()
    try:
        driver.start(pivra)
        url = driver.wait_loaded()
        stop.set()
        watcher.join()
        check("page loads from the embedded table", url == ORIGIN + "/index.html", url)
        check("window starts hidden", seen == ["IsUnMapped"], repr(seen))
        check("page is inside the host", driver.run("return typeof window.__PIVRA_HOST__ === 'object'"))
        check("user agent is the configured one", driver.run("return navigator.userAgent") == USER_AGENT)
        check("boot marker set before the entry", driver.run("return typeof window.__PIVRA_BOOT_T0__") == "number")

        version = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.app.getVersion().then(v => done({v}), e => done({e: String(e)}));")
        check("application version query answers", version == {"v": "0.2.40"}, repr(version))

        missing = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.invoke('no_such_command', {}).then(v => done({v}), e => done({e}));")
        check("unknown command is refused by name", missing == {"e": "Command no_such_command not found"},
              repr(missing))

        refused = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.invoke('plugin:window|hide', {}).then(v => done({v}), e => done({e}));")
        check("ungranted service command is refused", refused == {"e": "Command plugin:window|hide not allowed by ACL"},
              repr(refused))

        # The update service answers the page; these calls are refused before any network use.
        updater = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "const h = window.__PIVRA_HOST__;"
            "Promise.allSettled([h.invoke('plugin:updater|check', {headers: [['X-A', 'b\\r\\nHost: x']]}),"
            "  h.invoke('plugin:updater|download_and_install', {rid: 99, onEvent: 'pivra-update-progress-99-1'})])"
            ".then(r => done(r.map(x => x.reason)));")
        check("update service refuses a header with a line break and an unknown release",
              updater == ["refused a request header with a line break in it",
                          "no update with this id; check for updates again"], repr(updater))

        # A frame of another origin has the message channel too, but not the page's token.
        foreign = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.addEventListener('message', m => done(m.data), {once: true});"
            "const f = document.createElement('iframe');"
            "f.src = 'data:text/html,' + encodeURIComponent(`<script>"
            "const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pivra;"
            "const msg = JSON.stringify({cmd: 'plugin:app|version', args: {}});"
            "if (!h) parent.postMessage({host: typeof window.__PIVRA_HOST__, channel: 'none'}, '*');"
            "else h.postMessage(msg).then(r => parent.postMessage({host: typeof window.__PIVRA_HOST__, reply: r}, '*'),"
            "  e => parent.postMessage({host: typeof window.__PIVRA_HOST__, error: String(e)}, '*'));"
            "<\\/script>`);"
            "document.body.appendChild(f);")
        check("a frame of another origin gets no host object", foreign.get("host") == "undefined", repr(foreign))
        check("a frame of another origin is refused",
              "0.2.40" not in json.dumps(foreign) and ("channel" in foreign or "refused" in json.dumps(foreign)),
              repr(foreign))

        invoke(driver, "plugin:window|show", {"label": "main"})
        test_idle_screenshot(driver)
    finally:
        stop.set()
        watcher.join()
        driver.stop()


def test_events(driver, test_host):
    driver.start(test_host)
    try:
        driver.wait_loaded()
        got = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__PIVRA_HOST__.listen('test-event', e => done(e.payload)).then(() =>"
            "  window.__PIVRA_HOST__.invoke('emit_test_event', {event: 'test-event', payload: {n: 1, s: 'é'}}));")
        check("page receives an event sent from native code", got == {"n": 1, "s": "é"}, repr(got))
    finally:
        driver.stop()


def stacking_order():
    """The top-level windows of the display, bottom first, each with the ids of all the windows
    inside it (a window manager's frame holds its client)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)

    def children(window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                              ctypes.byref(count)):
            return []
        out = [kids[i] for i in range(count.value)]
        if kids:
            x11.XFree(kids)
        return out

    def inside(window):
        found = {window}
        for kid in children(window):
            found |= inside(kid)
        return found

    try:
        return [inside(top) for top in children(x11.XDefaultRootWindow(display))]
    finally:
        x11.XCloseDisplay(display)


def window_ids(name):
    got = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    return [int(line) for line in got.stdout.split()]


def test_downloads(driver, test_host, downloads):
    """Downloads of the page land in the download folder under a clean name and never over a file."""
    driver.start(test_host)
    try:
        driver.wait_loaded()
        save = ("const done = arguments[arguments.length - 1];"
                "window.__PIVRA_HOST__.listen('download://finished', e => done(e.payload)).then(() => {"
                "  const a = document.createElement('a');"
                "  a.href = URL.createObjectURL(new Blob([arguments[0]], {type: 'text/plain'}));"
                "  a.download = '../../.evil name.txt'; document.body.append(a); a.click(); a.remove(); });")
        first = driver.run_async(save, "one")
        second = driver.run_async(save, "two")
        check("a download lands under its clean name", first.get("file_name") == "evil name.txt", repr(first))
        check("a second download of the same name gets a number", second.get("file_name") == "evil name (1).txt",
              repr(second))
        read = lambda name: open(os.path.join(downloads, name)).read() if os.path.exists(os.path.join(downloads, name)) else None
        check("neither download replaced the other",
              (read("evil name.txt"), read("evil name (1).txt")) == ("one", "two"), repr(os.listdir(downloads)))
        check("the page stayed in place", page_is_ours(driver, 5))

    finally:
        driver.stop()


# The page of the file chooser test: a button over the top-left corner that opens an <input
# type=file>, and a record of what happened, printed by the test host for the test to read.
CHOOSER_PAGE = """
if (window.__PIVRA_HOST__ && document.body && !document.getElementById('choose')) {
  const note = what => window.__PIVRA_HOST__.invoke('print_test_note', {note: what});
  const input = document.createElement('input');
  input.type = 'file'; input.accept = 'image/*';
  input.addEventListener('change', () => note('changed'));
  const b = document.createElement('button'); b.id = 'choose'; b.textContent = 'choose';
  b.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;width:300px;height:300px';
  b.onclick = () => {
    input.click();
    // The overlay asks to be raised, as it does whenever the pointer enters one of its zones.
    setTimeout(() => Promise.all([
        window.__PIVRA_HOST__.invoke('plugin:window|set_always_on_top', {label: 'main', value: true}),
        window.__PIVRA_HOST__.invoke('plugin:window|show', {label: 'main'})])
      .then(() => note('raised')), 1000);
    setInterval(() => note('files ' + input.files.length), 1000);
  };
  document.body.append(input, b);
  window.__PIVRA_HOST__.invoke('plugin:window|show', {label: 'main'}).then(() => note('ready'));
}
"""


def test_file_chooser(test_host, env):
    """The page's file chooser shows above the overlay, which does not raise itself over it, takes
    the keyboard, and cancelling it chooses nothing. Automation answers file choosers itself, so the
    page is driven here by a script of the test host and real clicks and keys."""
    notes = []

    def seen():
        return list(notes)

    def read(stream):
        for line in stream:
            if line.startswith("note "):
                notes.append(line[5:].strip())

    def wait(condition, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline and not condition():
            time.sleep(0.1)
        return condition()

    host = subprocess.Popen([test_host], env=dict(env, PIVRA_TEST_PAGE_SCRIPT=CHOOSER_PAGE),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    reader = threading.Thread(target=read, args=(host.stdout,), daemon=True)
    reader.start()
    try:
        check("the chooser page is ready", wait(lambda: "ready" in seen(), 30), repr(seen()))
        subprocess.run(["xdotool", "mousemove", "150", "150", "click", "1"], timeout=20)
        check("the file chooser opens", wait(lambda: window_ids("Open File"), 15))
        wait(lambda: "raised" in seen(), 10)
        time.sleep(0.5)
        dialogs, overlays = window_ids("Open File"), window_ids("^Pivra$")
        order = stacking_order()
        place = lambda ids: max((i for i, inside in enumerate(order) if inside & set(ids)), default=-1)
        check("the file chooser stays above the overlay that asked to be raised",
              "raised" in seen() and dialogs and overlays and place(dialogs) > place(overlays),
              f"{seen()} chooser at {place(dialogs)}, overlay at {place(overlays)}")
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        check("the file chooser has the keyboard", focus.isdigit() and int(focus) in dialogs, f"{focus} {dialogs}")
        subprocess.run(["xdotool", "key", "Escape"], timeout=20)
        check("Escape closes the file chooser", wait(lambda: not window_ids("Open File"), 10))
        wait(lambda: seen()[-1:] == ["files 0"], 20)
        check("cancelling the file chooser chooses nothing",
              "changed" not in seen() and seen()[-1:] == ["files 0"], repr(seen()[-3:]))
    finally:
        stop(host)


# The page of the script dialog test: a confirmation and a prompt, answered from the keyboard.
DIALOG_PAGE = """
if (window.__PIVRA_HOST__ && document.body && !window.__asked) {
  window.__asked = true;
  const note = what => window.__PIVRA_HOST__.invoke('print_test_note', {note: what});
  window.__PIVRA_HOST__.invoke('plugin:window|show', {label: 'main'}).then(() => {
    note('ready');
    setTimeout(() => {
      note('confirm ' + window.confirm('Delete every note?'));
      note('prompt ' + window.prompt('Name?', 'draft'));
    }, 300);
  });
}
"""


def focused_dialog(known, seconds=30):
    """Waits until a window of the program other than `known` is shown and has the keyboard, and
    answers it (None when none came): keys sent before then would reach another window."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        if focus.isdigit() and int(focus) in set(window_ids("^Pivra$")) - known:
            return int(focus)
        time.sleep(0.1)
    return None


def test_script_dialogs(test_host, env):
    """A confirmation and a prompt of the page show as dialogs that have the keyboard, and their
    answers reach the page."""
    notes = []

    def read(stream):
        for line in stream:
            if line.startswith("note "):
                notes.append(line[5:].strip())

    host = subprocess.Popen([test_host], env=dict(env, PIVRA_TEST_PAGE_SCRIPT=DIALOG_PAGE),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    threading.Thread(target=read, args=(host.stdout,), daemon=True).start()
    try:
        deadline = time.time() + 30
        while time.time() < deadline and "ready" not in notes:
            time.sleep(0.1)
        overlay = set(window_ids("^Pivra$"))
        confirm = focused_dialog(overlay)
        subprocess.run(["xdotool", "key", "Return"], timeout=20)
        focused_dialog(overlay | {confirm})
        subprocess.run(["xdotool", "type", "kept"], timeout=20)
        subprocess.run(["xdotool", "key", "Return"], timeout=20)
        deadline = time.time() + 10
        while time.time() < deadline and len(notes) < 3:
            time.sleep(0.1)
        check("the page's confirmation and prompt are answered from the keyboard",
              notes == ["ready", "confirm true", "prompt kept"], repr(notes))
    finally:
        stop(host)


def test_services(driver, pivra, data, xdg, opened, key_grabber):
    driver.start(pivra)
    try:
        driver.wait_loaded()

        # Admission: what the page uses answers; what it must not reach is refused by name.
        for command in ["plugin:window|hide", "plugin:window|set_size", "plugin:window|set_ignore_cursor_events",
                        "plugin:window|close", "plugin:event|emit", "plugin:clipboard-manager|read_text",
                        "plugin:process|exit", "plugin:webview|create_webview_window"]:
            got = invoke(driver, command, {"label": "main"})
            check(f"{command} is refused", got == {"e": f"Command {command} not allowed by ACL"}, repr(got))
        for command, args in [("plugin:window|unminimize", {}), ("plugin:window|set_focus", {}),
                              ("plugin:window|set_always_on_top", {"value": True}),
                              ("plugin:window|scale_factor", {}), ("plugin:window|inner_position", {}),
                              ("plugin:window|show", {})]:
            got = invoke(driver, command, dict(args, label="main"))
            check(f"{command} answers", "v" in got, repr(got))

        # A frame of another origin reaches no service, whatever it sends.
        target = os.path.join(data, "from-frame.txt")
        foreign = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.addEventListener('message', m => done(m.data), {once: true});"
            "const f = document.createElement('iframe');"
            "f.src = 'data:text/html,' + encodeURIComponent(`<script>"
            "const h = window.webkit.messageHandlers.pivra;"
            "const msg = JSON.stringify({token: 'guess', cmd: 'plugin:fs|write_text_file',"
            "  args: {path: ${JSON.stringify(arguments[0])}, data: 'x'}});"
            "h.postMessage(msg).then(r => parent.postMessage(String(r), '*'), e => parent.postMessage(String(e), '*'));"
            "<\\/script>`);"
            "document.body.appendChild(f);", target)
        check("a frame of another origin cannot write files",
              "refused" in json.dumps(foreign) and not os.path.exists(target), repr(foreign))

        # Files: the data folder, and nothing outside it or in the web view's profile.
        write = ("const done = arguments[arguments.length - 1];"
                 "window.__PIVRA_HOST__.fs.writeTextFile(arguments[0], arguments[1], {baseDir: 'AppLocalData'})"
                 "  .then(() => done({v: null}), e => done({e}));")
        got = driver.run_async(write, "notes_e2e.json", '[{"id":1}]')
        check("a notes file is written in the data folder", got == {"v": None}, repr(got))
        path = os.path.join(data, "notes_e2e.json")
        check("the notes file is there", os.path.exists(path) and open(path).read() == '[{"id":1}]')
        got = invoke(driver, "plugin:fs|read_text_file", {"path": "notes_e2e.json", "options": {"baseDir": "AppLocalData"}})
        check("the notes file reads back", got == {"v": '[{"id":1}]'}, repr(got))
        got = invoke(driver, "plugin:fs|exists", {"path": "", "options": {"baseDir": "AppLocalData"}})
        check("the data folder itself exists", got == {"v": True}, repr(got))
        for where in ["EBWebView/evil.json", "../evil.json", os.path.join(xdg["XDG_CONFIG_HOME"], "evil.json")]:
            got = driver.run_async(write, where, "x")
            check(f"writing {where} is a forbidden path",
                  isinstance(got.get("e"), str) and got["e"].startswith("forbidden path: "), repr(got))

        # Start at log-in.
        entry = os.path.join(xdg["XDG_CONFIG_HOME"], "autostart", "Pivra.desktop")
        got = [invoke(driver, "plugin:autostart|enable"), invoke(driver, "plugin:autostart|is_enabled")]
        check("start at log-in writes its entry", got == [{"v": None}, {"v": True}] and os.path.exists(entry), repr(got))
        got = [invoke(driver, "plugin:autostart|disable"), invoke(driver, "plugin:autostart|is_enabled")]
        check("start at log-in removes its entry", got == [{"v": None}, {"v": False}] and not os.path.exists(entry),
              repr(got))

        # Link opening: the desktop gets web, mail and telephone addresses, and nothing else.
        got = invoke(driver, "plugin:shell|open", {"path": "file:///etc/passwd"})
        check("the link opener refuses a file address", "e" in got, repr(got))
        got = invoke(driver, "open_external_url", {"url": "ms-settings:display"})
        check("open_external_url refuses another scheme", "e" in got, repr(got))
        got = invoke(driver, "plugin:shell|open", {"path": "https://pivra.app/e2e"})
        check("the link opener opens a web address", got == {"v": None}, repr(got))
        got = invoke(driver, "open_external_url", {"url": "  mailto:support@pivra.app  "})
        check("open_external_url opens a mail address", got == {"v": None}, repr(got))
        # Clicks made by a script are not the user's: nothing is intercepted and nothing opens.
        clicks = driver.run(
            "const seen = [];"
            "const onClick = e => { seen.push(e.defaultPrevented); e.preventDefault(); };"
            "window.addEventListener('click', onClick);"
            "for (const blank of [true, false]) {"
            "  const a = document.createElement('a');"
            "  a.href = blank ? 'tel:5550100' : 'tel:5550199';"
            "  if (blank) a.target = '_blank';"
            "  const inner = document.createElement('span'); a.appendChild(inner); document.body.appendChild(a);"
            "  inner.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));"
            "  a.remove();"
            "}"
            "window.removeEventListener('click', onClick);"
            "return seen;")
        check("tel: links clicked by a script are left alone", clicks == [False, False], repr(clicks))
        opened_addresses(opened, 2, seconds=20)
        got = opened_addresses(opened, 3, seconds=2)
        check("the desktop was handed exactly the allowed addresses",
              sorted(got) == sorted(["https://pivra.app/e2e", "mailto:support@pivra.app"]), repr(got))

        # Global shortcuts: key strokes from XTest reach the page, pressed and released.
        got = driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__shortcutEvents = [];"
            "window.__PIVRA_HOST__.listen('global-shortcut://event', e => window.__shortcutEvents.push(e.payload))"
            "  .then(() => window.__PIVRA_HOST__.invoke('plugin:global-shortcut|register', {shortcuts: ['Alt+Shift+F9']}))"
            "  .then(v => done({v: v === undefined ? null : v}), e => done({e}));")
        check("a global shortcut registers", got == {"v": None}, repr(got))
        got = invoke(driver, "plugin:global-shortcut|is_registered", {"shortcut": "Alt+Shift+F9"})
        check("the shortcut reports registered", got == {"v": True}, repr(got))
        subprocess.run(["xdotool", "key", "alt+shift+F9"], timeout=20, check=True)
        events = []
        deadline = time.time() + 10
        while time.time() < deadline and len(events) < 2:
            events = driver.run("return window.__shortcutEvents")
            time.sleep(0.05)
        check("the page hears the shortcut pressed and released",
              events == [{"shortcut": "Alt+Shift+F9", "state": "Pressed"},
                         {"shortcut": "Alt+Shift+F9", "state": "Released"}], repr(events))
        got = [invoke(driver, "plugin:global-shortcut|unregister", {"shortcuts": ["Alt+Shift+F9"]}),
               invoke(driver, "plugin:global-shortcut|is_registered", {"shortcut": "Alt+Shift+F9"})]
        check("the shortcut unregisters", got == [{"v": None}, {"v": False}], repr(got))

        grabber = subprocess.Popen([key_grabber, "ctrl+alt", "F10"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True)
        try:
            ready = grabber.stdout.readline().strip()
            got = invoke(driver, "plugin:global-shortcut|register", {"shortcuts": ["Control+Alt+F10"]})
            check("a shortcut another application holds is refused",
                  ready == "ready" and "already taken by another application" in str(got.get("e")),
                  f"{ready} {got!r}")
        finally:
            grabber.stdin.close()
            grabber.wait(timeout=10)
    finally:
        driver.stop()


def pid_of(binary, data):
    """The process of `binary` that runs with our data folder: the one the driver started for us."""
    binary = os.path.realpath(binary)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != binary:
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"PIVRA_DATA_DIR={data}".encode() in f.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] in ("Z", "X")
    except OSError:
        return True


def test_flush_on_signal(driver, test_host, data):
    """SIGTERM ends the program only after the page's flush hooks, for at most a bounded time."""
    driver.start(test_host)
    try:
        driver.wait_loaded()
        driver.run(
            "const host = window.__PIVRA_HOST__;"
            "host.registerFlushHook(() => new Promise(r => setTimeout(r, 300)).then(() =>"
            "  host.fs.writeTextFile('flushed.txt', 'the last save', {baseDir: 'AppLocalData'})));"
            "host.registerFlushHook(() => new Promise(() => {}));")
        pid = pid_of(test_host, data)
        check("the test host is found", pid is not None)
        if pid is None:
            return
        os.kill(pid, signal.SIGTERM)
        deadline = time.time() + 20
        while time.time() < deadline and not ended(pid):
            time.sleep(0.05)
        check("SIGTERM ends the program although a hook never finishes", ended(pid))
        path = os.path.join(data, "flushed.txt")
        check("the flush hook's write landed before the end",
              os.path.exists(path) and open(path).read() == "the last save")
    finally:
        driver.stop()


def test_quit_held_for_unsaved_work(driver, test_host, data):
    """Closing the window (a quit the user asks for) while a page reports unsaved work is held back
    once, and the program keeps answering; the next close ends it."""
    driver.start(test_host)
    try:
        driver.wait_loaded()
        driver.run("window.__flushes = 0;"
                   "window.__PIVRA_HOST__.registerFlushHook(() => {"
                   "  window.__flushes += 1; return 'Your notes are not saved: the disk is full.'; });")
        pid = pid_of(test_host, data)
        check("the test host is found", pid is not None)
        if pid is None:
            return
        driver.run("setTimeout(() => window.close(), 0);")
        deadline = time.time() + 20
        while time.time() < deadline and driver.run("return window.__flushes") < 1:
            time.sleep(0.05)
        check("the close asks the page to flush", driver.run("return window.__flushes") == 1)
        # A call sent after the page answered is handled only if the program did not end then.
        got = invoke(driver, "plugin:app|version")
        check("the first close is held back and the program keeps answering", "v" in got and not ended(pid), repr(got))
        driver.run("setTimeout(() => window.close(), 0);")
        deadline = time.time() + 20
        while time.time() < deadline and not ended(pid):
            time.sleep(0.05)
        check("the second close ends the program", ended(pid))
    finally:
        driver.stop()


RENDER_NOTE_HTML = """
const done = arguments[arguments.length - 1];
const [list, sanitize] = [arguments[0], arguments[1]];
window.__ran = [];
window.alert = (m) => window.__ran.push(String(m));
const root = document.createElement('div');
document.body.append(root);
for (const item of list) {
  const holder = document.createElement('div');
  holder.innerHTML = sanitize ? window.PivraHtml.sanitizeNoteHtml(item) : item;
  root.append(holder);
}
for (const element of Array.from(root.querySelectorAll('*'))) {
  const types = ['mouseover', 'mouseenter', 'focus', 'change', 'toggle'];
  if (!element.closest('a')) types.push('click');
  for (const type of types) element.dispatchEvent(new Event(type, {bubbles: true}));
}
setTimeout(() => { root.remove(); done(window.__ran); }, 500);
"""


def test_note_html(driver, pivra, web):
    """The shared corpus of script-running note HTML, sanitized and rendered live in the real web view."""
    built = subprocess.run(["node", "tools/module-script.mjs", "src/foundation/html.ts", "PivraHtml"], cwd=web,
                           capture_output=True, text=True, timeout=300)
    check("the sanitizer builds for the page", built.returncode == 0, built.stderr[-400:])
    with open(os.path.join(web, "tests", "fixtures", "xss-payloads.json")) as f:
        corpus = json.load(f)
    driver.start(pivra)
    try:
        driver.wait_loaded()
        driver.run(built.stdout + "\nwindow.PivraHtml = PivraHtml;")
        ran = driver.run_async(RENDER_NOTE_HTML, ["<img src=x onerror=alert(1)>"], False)
        check("an unsanitized payload runs in the web view (the check can see one)", ran == ["1"], repr(ran))
        ran = driver.run_async(RENDER_NOTE_HTML, corpus["payloads"], True)
        check(f"none of the {len(corpus['payloads'])} sanitized payloads runs in the web view", ran == [], repr(ran))
    finally:
        driver.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True)
    parser.add_argument("--test-host", required=True)
    parser.add_argument("--web", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: the end-to-end test needs the test run's virtual display")
        return 1

    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        xdg, opened = make_desktop(home)
        downloads = os.path.join(home, "downloads")
        os.mkdir(downloads, 0o700)
        with open(os.path.join(xdg["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
        # A runtime folder of its own, so this run is never handed over to another running instance.
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime, **xdg)
        try:
            with webdriver(env) as driver:
                test_program(driver, os.path.abspath(args.pivra))
                test_events(driver, os.path.abspath(args.test_host))
                test_downloads(driver, os.path.abspath(args.test_host), downloads)
            chooser_env = {k: v for k, v in env.items() if k != "PIVRA_AUTOMATION"}
            test_file_chooser(os.path.abspath(args.test_host), chooser_env)
            test_script_dialogs(os.path.abspath(args.test_host), chooser_env)
            with webdriver(env) as driver:
                key_grabber = os.path.join(os.path.dirname(os.path.abspath(args.pivra)), "pivra_key_grabber")
                test_services(driver, os.path.abspath(args.pivra), data, xdg, opened, key_grabber)
                if os.path.exists(opened):
                    os.remove(opened)
                test_navigation(driver, os.path.abspath(args.pivra), opened)
                test_note_html(driver, os.path.abspath(args.pivra), os.path.abspath(args.web))
                test_flush_on_signal(driver, os.path.abspath(args.test_host), data)
                test_quit_held_for_unsaved_work(driver, os.path.abspath(args.test_host), data)
        except Exception as e:  # a broken step fails the test, it never hangs it
            check("end-to-end run", False, str(e))

    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
