#!/usr/bin/env bash
# Runs the benchmarks under bench/ against the build, under a private virtual display with a
# window manager. Each benchmark prints its own table.
#
# --idle-minutes N  how long the program's memory is watched at rest (default 2; 130 for the long
#                   check of the web process's growth, `make bench IDLE_MINUTES=130`, which watches
#                   the bare window with our page as long again)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
idle_minutes=2
if [ "${1:-}" = "--idle-minutes" ]; then idle_minutes="${2:?--idle-minutes needs a number}"; fi
source "$root/scripts/display.sh"
ensure_runtime_dir

use_private_homes
trap 'stop_virtual_display; stop_private_homes' EXIT
start_virtual_display
echo "[bench] virtual display $DISPLAY"

# The desktop layer: one look of the active-context watcher, and the open-window list.
"$root/build/pivra_desktop_bench" --benchmark_counters_tabular=true

# The captures: the full-screen PNG, the window JPEG, the thumbnails and the memory of 1,000 captures.
"$root/build/pivra_capture_bench"

# Recording: the speech segmenter's CPU time against the audio's (spoken fixture, 10 minutes of
# noise) and its slowest call, the audio callback, a start against a private sound server, the
# microphone list and the stop of a 10-minute recording.
"$root/build/pivra_voice_bench"

# The installed applications over 500 fixture entries: the list (first and later calls) and the
# application pictures from PNG and SVG (budgets: 80 ms, 5 ms, 10 ms, 40 ms).
"$root/build/pivra_apps_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Typing at the cursor into another program's text field beside a main loop (1,000 ASCII
# characters, budget 300 ms; 100 characters on no key, 1 s; the loop's longest gap, 16 ms) and the
# text-field test on that GTK window (30 ms), on a session bus of its own for the accessibility
# service (an earlier program's bus address left on the root window would win over it).
xprop -root -remove AT_SPI_BUS 2>/dev/null || true
dbus-run-session -- "$root/build/pivra_input_bench"

# The command dispatcher: one call from the request's text to the answer's text. Read the median
# of the ten repetitions.
"$root/build/pivra_dispatch_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

# The update service: a 200 MB release from the loopback feed stand-in downloaded, hashed and
# staged (budgets: at least 200 MB/s, resident memory growing by at most 8 MB).
"$root/build/pivra_update_bench"

# The overlay's own painting without a compositing manager (this display has none): a frame with the
# window's shape following the page against GTK's own frame, and the switch to a full-screen view
# over a picture of the screen.
"$root/build/pivra_paint_bench"

# The program at rest, signed in with a floating note, a docked tab, the hidden-notes dot and the
# guide orb: the whole tree's share of one core over 10 minutes without and with a compositing
# manager (xcompmgr, started on this display), and its memory 1 minute after the reveal against the
# end of the run; then, one at a time on the same display, the bare WebKitGTK window over the whole
# monitor with a blank page (the engine's floor) and with our page, measured the same way (with
# --idle-minutes, the bare window with our page runs as long as ours).
python3 "$root/bench/overlay/idle.py" --pivra "$root/build/pivra" --minutes "$idle_minutes"

# Sign-in with accounts on this device: the key derivation alone in the real web view, and whether
# the page stays responsive meanwhile.
python3 "$root/bench/accounts/key_derivation.py" --pivra "$root/build/pivra"

# The main thread's longest stall while a FIFO is read, a picture bomb is an application's icon, a
# file manager never answers, and 20 and 40 MiB files are written and read through the page's channel
# (goal: under 50 ms), on a session bus of its own with a file manager that never answers.
dbus-run-session -- python3 "$root/bench/files/stall.py" --build "$root/build"

# The native host beside the bare WebKitGTK window over the whole monitor: process start to the
# window's first frame on the screen (the load event beside it), memory of the process tree on the
# sign-in page and signed in at rest beside the bare window with our page and with a blank page
# (sampled only while no other program of the web engine runs), and the page -> native -> page
# round trip. A run whose window was not shown at the monitor's size does not count. Prints its
# own verdicts.
python3 "$root/bench/host/run.py" --build "$root/build" --dist "$root/web/dist"

# A keystroke in a floating note's editor (10,000 notes in the store) to the frame that shows it,
# from outside the program and in the page, beside the bare window with one editable block (goal:
# the page's p95 under 16 ms).
python3 "$root/bench/notes/keystroke.py" --build "$root/build"

# The note store with 10,000 notes (about 16 MB): page figures in chromium, whole figures in the
# real program's web view through its file service. Prints each figure beside its budget.
node "$root/bench/notes/run.mjs" --build "$root/build"

# Floating notes: 20 notes bound to one window over 10,000 in the store, in chromium and the real
# program's web view: a context event while the window moves, drag frames, store writes per drag and
# per stop of following, and a keystroke to the next paint in a shell that draws every note again
# for each key (the program's own keystroke is bench/notes/keystroke.py). Prints each figure beside its budget.
node "$root/bench/notes/floating.mjs" --build "$root/build"

# The notes tab over 10,000 notes, in chromium and the real program's web view: opening to the first
# cards, a search keystroke to its grid, scrolling the whole grid (frames and cards mounted), the
# contexts grouping, the topic clusters and the graph data. Prints each figure beside its budget.
node "$root/bench/notes/browser.mjs" --build "$root/build"

# Opening the dashboard in the program: its shortcut through XTest to the first frame with the card.
python3 "$root/bench/dashboard/open.py" --source "$root" --build-dir "$root/build/standin-host"

# The capture combination in the program: the button going down, with Control held, to the page's
# event, 20 times (goal: the watcher's 120 ms plus 5 ms).
python3 "$root/bench/input/combination.py" --source "$root" --build-dir "$root/build/standin-host"

# The capture combination against the user's timing: 1,000 presses with the user's own keyboard
# and mouse, Control let go at a random time from 30 ms before the end of the click to 900 ms after
# it, over a clipboard owner that answers late: the characters that landed in a GTK text view and
# the presses whose selection was not read (goal: none of either).
python3 "$root/bench/input/release.py" --source "$root" --build-dir "$root/build/standin-host" \
  --text-view "$root/build/pivra_text_recorder" --user-input "$root/build/pivra_user_input" \
  --slow-clipboard "$root/build/pivra_slow_clipboard"

# The web site's first render through the web-host stand-in: 20 cold loads of the pre-rendered page
# against the page rendered in the browser only (goal: median first contentful paint <= 150 ms and
# at most half the other's, the hero painted before the entry script ran).
node "$root/bench/site/first_render.mjs"

# Smart capture's menu in the program under openbox: the capture combination's press (XTest) to the
# menu's first frame, 30 times on a window with a selected sentence (goal: median <= 160 ms, p95 <=
# 220 ms) and 30 without a selection, where the page takes a screen picture first (goal: median <=
# 300 ms, p95 <= 400 ms), each split into the native and the page share.
python3 "$root/bench/capture/menu.py" --source "$root" --build-dir "$root/build/standin-host" \
  --text-view "$root/build/pivra_text_recorder"

# The capture overlay's crop in the program: the drag's release to the cropped picture shown in
# crop and ask, for the whole 1920 x 1080 screen and a 600 x 400 region.
python3 "$root/bench/capture/crop.py" --pivra "$root/build/pivra"

# Smart capture: a 20 KB AI answer from Markdown to a note's safe HTML in chromium (budget 5 ms).
node "$root/bench/capture/markdown.mjs"

# The reply writer and crop and ask in the program: the Magic Type click to the typing command
# (goal: median <= 380 ms) and Ask to the answer shown for a 1,000 x 600 region (goal: median <= 120 ms).
python3 "$root/bench/capture/panels.py" --source "$root" --build-dir "$root/build/standin-host" \
  --text-view "$root/build/pivra_text_recorder"

# Dictation in the program: the stop shortcut to the last character typed into a GTK window for a
# 10 s dictation, the back-end stand-in answering at once (goal: under 700 ms), on a session bus of
# its own for the accessibility service.
dbus-run-session -- python3 "$root/bench/voice/delivery.py" --source "$root" --build-dir "$root/build/standin-host" \
  --text-view "$root/build/pivra_text_recorder"

# The dashboard's note lists: one search keystroke's recompute over 10,000 notes (Vitest bench).
npm --prefix "$root/web" run --silent bench
