#!/usr/bin/env python3
"""A keystroke in a floating note's editor, to the frame that shows it, in the real program.

Our program (build/pivra, signed in on this device, its notes file holding 10,000 notes of which
one floats on the desktop with a paragraph of text) and, as the floor, the bare WebKitGTK window
(bench/host/bare_window.cpp) over the whole monitor with a blank page that holds one editable
block of the note's size and place: what any page must pay for a keystroke on a full-screen
transparent view. One at a time, on the current display; the caret does not blink (the GTK
setting of a private configuration folder), so a window draws only what the keys change.

For each of --keys keys (a sentence of letters and blanks, one every --gap ms after the last one
was shown):

  to the screen   from the key sent through XTest to the window's next frame, seen from outside
                  the program by bench/host/frame_watch.cpp (XDamage on the window);
  in the page     from the key event in the page to the end of the first task after the next
                  animation frame: the page's own work for the key and the frame's, which
                  includes waiting for the next frame (up to 16.7 ms at 60 frames a second), and
                  before it, the time from the key sent to the page's key event;

median and 95th percentile of each, beside the floor's. Before the keys the window must draw
nothing for 1.5 s, or the figures would count frames of something else; the run says so when it
did. After the keys, the note's editor must hold every typed character and the notes file must
have them (the store keeps every keystroke).

A benchmark reports; it does not fail the build: the exit status is 0 whether or not the goal is
met, and non-zero only when nothing could be measured.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from proctree import end_tree, process_name, process_tree  # noqa: E402
from timing import median_p95  # noqa: E402
from webview import OVERLAY_UP, Driver, FrameWatch, free_port, sign_in_profile, spawn  # noqa: E402

IN_PAGE_P95_GOAL_MS = 16.0
FRAME_MS = 1000.0 / 60.0
STORE_SIZE = 10_000
NOTE = {"x": 700, "y": 300, "width": 460, "height": 360}
SENTENCE = "the quick brown fox jumps over the lazy dog "
QUIET_SECONDS = 1.5
EDITOR = "#note-bench-note .rich-note-editor .ProseMirror"

# The page's share of each key: from the key event to the next frame's start (the page's own
# work for the key), and to the end of the first task after it (the frame's work too).
PAGE_PROBE = """
window.__keys = [];
document.addEventListener('keydown', () => {
  const start = performance.now();
  requestAnimationFrame(() => {
    const frame = performance.now();
    setTimeout(() => window.__keys.push([frame - start, performance.now() - start, performance.timeOrigin + start]), 0);
  });
}, true);
"""

# The floor's editable block: the note's size and place, the page's default look.
FLOOR_PAGE = """
const [x, y, width, height, text] = arguments;
document.documentElement.style.background = 'transparent';
const block = document.createElement('div');
block.id = 'floor-editor';
block.contentEditable = 'true';
block.spellcheck = false;
block.style.cssText = `position:fixed;left:${x}px;top:${y}px;width:${width}px;height:${height}px;` +
  'background:#fef3c7;border-radius:12px;padding:12px;font:14px sans-serif;color:#111;outline:none;' +
  // A layer of its own, as the overlay's views have: the engine composites the page, as it does ours.
  'will-change:transform';
block.innerHTML = `<p>${text}</p>`;
document.body.append(block);
block.focus();
const selection = getSelection();
selection.selectAllChildren(block);
selection.collapseToEnd();
return document.activeElement === block;
"""

FOCUSED = "return document.activeElement === document.querySelector(arguments[0])"
FOCUS_BY_SCRIPT = """
const editor = document.querySelector(arguments[0]);
editor.focus();
const selection = getSelection();
selection.selectAllChildren(editor);
selection.collapseToEnd();
return document.activeElement === editor;
"""
CENTRE = """
const r = document.querySelector(arguments[0]).getBoundingClientRect();
return r.width > 0 ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;
"""
TEXT = "return document.querySelector(arguments[0]).textContent"


def keysyms(count):
    text = (SENTENCE * (count // len(SENTENCE) + 1))[:count]
    return text, ["space" if c == " " else c for c in text]


def notes_file(count, body):
    """The bench note floating everywhere, and `count - 1` notes bound to programs not running."""
    now = int(time.time() * 1000)
    notes = []
    for i in range(count):
        bench = i == 0
        notes.append({
            "id": "bench-note" if bench else f"note-{i}",
            "title": "<p>Bench note</p>" if bench else f"<p>Note {i}</p>",
            "content": f"<p>{body}</p>" if bench else f"<p>Note {i} holds a paragraph of ordinary text with "
                                                     "<strong>bold</strong> words.</p>",
            **NOTE, "color": "bg-amber-100", "opacity": 1, "zIndex": 10,
            "contextBinding": {"type": "none", "identifier": ""} if bench else
            {"type": "process", "identifier": f"app-{i % 50}"},
            "ghostMode": False, "minimized": False, "docked": False, "pinned": False,
            "archived": not bench and i % 7 == 0, "createdAt": now - i, "updatedAt": now - i,
        })
    return json.dumps(notes)


def click(display_env, point):
    subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1"], env=display_env, timeout=20)


def focus_window(display_env, window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=display_env, timeout=20)


def type_keys(watch, window, keys, gap):
    """When each key was sent, and how long to the window's next frame (ms; None for a key that
    showed no frame within 2 s)."""
    phases = random.Random(len(keys))  # the same phases for every program of a run
    sent_at, times = [], []
    for keysym in keys:
        mark = watch.press(keysym)
        sent, shown = watch.wait_key_frame(mark, window, 2.0)
        sent_at.append(sent)
        times.append(None if sent is None or shown is None else shown - sent)
        time.sleep((gap + phases.uniform(0.0, FRAME_MS)) / 1000.0)
    return sent_at, times


def measure(name, command, env, args, watch, logs, prepare):
    """Starts the program, lets `prepare(driver, window)` put the caret in place (it answers the
    editor's selector), types the keys and answers the figures."""
    inspector_port = free_port()
    result = {"name": name}
    with open(logs / f"{name}.log", "w") as log:
        mark = watch.mark()
        proc = spawn(command, env, log, inspector_port)
        driver = None
        try:
            mapped = watch.wait_map(mark, 60)
            if not mapped:
                raise RuntimeError("its window was never shown")
            window = mapped["window"]
            driver = Driver(inspector_port, log)
            driver.attach()
            editor = prepare(driver, window)
            before = driver.run(TEXT, editor)
            driver.run(PAGE_PROBE)
            quiet = watch.mark()
            time.sleep(QUIET_SECONDS)
            result["frames_at_rest"] = watch.frames_since(quiet, window)
            text, keys = keysyms(args.keys)
            sent_at, screen = type_keys(watch, window, keys, args.gap)
            time.sleep(1.0)
            result["screen_ms"] = [t for t in screen if t is not None]
            result["keys_without_frame"] = sum(1 for t in screen if t is None)
            page = driver.run("return window.__keys")
            result["page_ms"] = [after for _, after, _ in page]
            result["page_before_frame_ms"] = [before for before, _, _ in page]
            # The page's key events in the order the keys were sent (the clocks are the same
            # system clock, the page's to the millisecond).
            if len(page) == len(sent_at):
                result["arrival_ms"] = [at - sent for (_, _, at), sent in zip(page, sent_at) if sent is not None]
            after = driver.run(TEXT, editor)
            result["all_typed"] = after.replace("\u00a0", " ").startswith(before.replace("\u00a0", " ") + text) or \
                after.replace("\u00a0", " ").endswith(text.rstrip())
            result["typed"] = text
        except Exception as error:  # noqa: BLE001 - reported beside the other program's figures
            result["problem"] = str(error)
        finally:
            if driver:
                driver.stop()
            end_tree(proc, [(pid, process_name(pid)) for pid in process_tree(proc.pid)])
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--keys", type=int, default=120, help="keys typed into each editor")
    parser.add_argument("--gap", type=float, default=80.0,
                        help="ms from a key's frame to the next key, before a random part of a frame")
    args = parser.parse_args()
    build = Path(args.build)
    pivra, bare, watch_binary = build / "pivra", build / "pivra_bare_window", build / "pivra_frame_watch"
    missing = [str(p) for p in (pivra, bare, watch_binary) if not p.exists()]
    missing += [tool for tool in ("WebKitWebDriver", "xdotool") if not shutil.which(tool)]
    if missing or not os.environ.get("DISPLAY"):
        print(f"[bench:keystroke] cannot measure: missing {', '.join(missing) or 'a display (DISPLAY)'}")
        return 2

    load_before = os.getloadavg()[0]
    watch = FrameWatch(watch_binary)
    results = []
    try:
        with tempfile.TemporaryDirectory(prefix="pivra-bench-keys.") as scratch:
            scratch = Path(scratch)
            logs = scratch / "logs"
            logs.mkdir()
            # A caret that blinks draws a frame twice a second: off, so a frame is a key's.
            (scratch / "config" / "gtk-3.0").mkdir(parents=True)
            (scratch / "config" / "gtk-3.0" / "settings.ini").write_text("[Settings]\ngtk-cursor-blink = false\n")
            homes = {"XDG_CONFIG_HOME": str(scratch / "config"), "XDG_DATA_HOME": str(scratch / "share"),
                     "XDG_CACHE_HOME": str(scratch / "cache"), "XDG_STATE_HOME": str(scratch / "state")}
            data = scratch / "data"
            ours_env = {"PIVRA_AUTOMATION": "1", "PIVRA_DATA_DIR": str(data), **homes}
            problem = sign_in_profile([str(pivra)], ours_env, logs)
            if problem:
                print(f"[bench:keystroke] cannot measure our program: {problem}")
                return 2
            uid = json.loads((data / "device" / "accounts.json").read_text())["session"]
            body = "A note to type into. " * 8
            (data / f"notes_{uid}.json").write_text(notes_file(STORE_SIZE, body.strip()))
            display_env = dict(os.environ)

            def prepare_ours(driver, window):
                if not driver.wait_for(OVERLAY_UP, 60) or not driver.wait_for(
                        f"return !!document.querySelector({json.dumps(EDITOR)})", 60):
                    raise RuntimeError("the note's editor never showed")
                time.sleep(1.0)  # the note's entrance
                for _ in range(5):
                    centre = driver.run(CENTRE, EDITOR)
                    if centre:
                        click(display_env, centre)
                    if driver.wait_for(FOCUSED, 2, EDITOR):
                        break
                else:
                    # The click went nowhere the page heard; the caret is put there as the page's
                    # own focus handling would, which takes the keyboard for the window.
                    if not driver.run(FOCUS_BY_SCRIPT, EDITOR):
                        raise RuntimeError("the note's editor could not be focused")
                driver.run("const s = getSelection(); s.selectAllChildren(document.querySelector(arguments[0]));"
                           "s.collapseToEnd();", EDITOR)
                time.sleep(1.0)  # the zones, the focus and the spelling scan settle
                return EDITOR

            def prepare_floor(driver, window):
                if not driver.run(FLOOR_PAGE, NOTE["x"], NOTE["y"] + 80, NOTE["width"], NOTE["height"] - 80,
                                  body.strip()):
                    raise RuntimeError("the floor's editable block could not be focused")
                focus_window(display_env, window)
                time.sleep(1.0)
                return "#floor-editor"

            results.append(measure("ours", [str(pivra)], ours_env, args, watch, logs, prepare_ours))
            # Shaped like our overlay showing one note, where no compositing manager runs: the X
            # server copies only that part of a frame (of the whole monitor otherwise).
            shape = ",".join(str(v) for v in (NOTE["x"], NOTE["y"], NOTE["width"], NOTE["height"]))
            bare_command = [str(bare), "--dist", str((ROOT / "web" / "dist").resolve()), "--data",
                            str(scratch / "bare"), "--fullscreen", "1", "--show", "1", "--blank", "1",
                            "--shape", shape]
            results.append(measure("floor", bare_command, {"BARE_AUTOMATION": "1", **homes}, args, watch, logs,
                                   prepare_floor))
            stored = (data / f"notes_{uid}.json").read_text()
            typed = results[0].get("typed", "").rstrip()
            results[0]["stored"] = bool(typed) and typed in stored.replace("\u00a0", " ")
    finally:
        watch.close()
    report(results, args, (load_before, os.getloadavg()[0]))
    return 0 if any("screen_ms" in r for r in results) else 1


def report(results, args, load):
    print(f"[bench:keystroke] {args.keys} keys into a floating note's editor (store of {STORE_SIZE:,} notes), "
          f"one {args.gap:.0f} ms and a random part of a frame after the last was shown; "
          f"load average {load[0]:.1f} -> {load[1]:.1f} on {os.cpu_count()} cores")
    rows = [("key to the screen, median / p95 (ms)", "screen_ms"),
            ("key to the page's key event, median / p95 (ms)", "arrival_ms"),
            ("key to the frame in the page, median / p95 (ms)", "page_ms"),
            ("  of which before the frame, median / p95 (ms)", "page_before_frame_ms")]
    width = max(len(r[0]) for r in rows) + 2
    print(f"{'':<{width}}{'ours':>16}{'floor':>16}")
    for label, key in rows:
        cells = []
        for r in results:
            values = r.get(key) or []
            cells.append("%.1f / %.1f" % median_p95(values) if values else "-")
        print(f"{label:<{width}}" + "".join(f"{c:>16}" for c in cells))
    for r in results:
        if r.get("problem"):
            print(f"{r['name']}: no result: {r['problem']}")
            continue
        notes = []
        if r["frames_at_rest"]:
            notes.append(f"drew {r['frames_at_rest']} frames in {QUIET_SECONDS:g} s without a key, so some figures "
                         "may be another frame's")
        if r["keys_without_frame"]:
            notes.append(f"{r['keys_without_frame']} keys showed no frame within 2 s")
        if not r["all_typed"]:
            notes.append("the editor does not hold every typed character")
        if r["name"] == "ours" and not r.get("stored"):
            notes.append("the notes file does not hold the typed text")
        print(f"{r['name']}: " + ("; ".join(notes) if notes else "every key shown and kept"))
    ours = results[0]
    if ours.get("page_ms"):
        p95 = median_p95(ours["page_ms"])[1]
        verdict = "met   " if p95 < IN_PAGE_P95_GOAL_MS else "MISSED"
        print(f"{verdict} key to the frame in the page, p95 {p95:.1f} ms (goal < {IN_PAGE_P95_GOAL_MS:g} ms)")
    floor = results[1] if len(results) > 1 else {}
    if ours.get("screen_ms") and floor.get("screen_ms"):
        print(f"key to the screen, p95: {median_p95(ours['screen_ms'])[1] / median_p95(floor['screen_ms'])[1]:.2f}x "
              "the floor's")


if __name__ == "__main__":
    sys.exit(main())
