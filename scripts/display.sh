# Sourced by the run and test scripts: a private virtual display with a window manager.
# start_virtual_display sets DISPLAY; stop_virtual_display ends what it started (by PID).
# start_virtual_display --compositor also runs a compositing manager (xcompmgr), as a desktop
# with transparent windows does; without it the display is one of the plain window managers.

_vd_pids=()

start_virtual_display() {
  local compositor=""
  if [ "${1:-}" = "--compositor" ]; then compositor=1; fi
  # A random number from a range that others do not start at, checked free, and another one when
  # the server does not come up: servers started side by side with -displayfd race for the lowest
  # free number, and the loser can take the winner's lock file with it (as tests/xdisplay.py does).
  local attempt number pid i
  for attempt in $(seq 20); do
    number=$((100 + RANDOM % 800))
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    # -noreset: by default the server starts over when its last client leaves (the check below
    # is one), and a client that connects meanwhile is turned away.
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pid=$!
    for i in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      if DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
        _vd_pids+=("$pid")
        export DISPLAY=":$number"
        openbox >/dev/null 2>&1 &
        _vd_pids+=($!)
        # Windows mapped before the window manager's event loop runs are never managed (nor
        # activated), and it announces itself on the root window before that loop runs: return once
        # it has answered a switch to another desktop and back, which only that loop does.
        _vd_wait_for_window_manager || echo "the window manager did not take display :$number" >&2
        # The program follows a compositing manager that starts after it, so none is waited for.
        if [ -n "$compositor" ]; then
          xcompmgr >/dev/null 2>&1 &
          _vd_pids+=($!)
        fi
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "no X display could be started" >&2
  return 1
}

# Whether the window manager on $DISPLAY answers requests, within about 30 seconds.
_vd_wait_for_window_manager() {
  local desktop i
  for i in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  for desktop in 1 0; do
    for i in $(seq 600); do
      # Asked again now and then: a request made before the loop runs may go unanswered.
      [ $((i % 40)) -eq 1 ] && xdotool set_desktop "$desktop" >/dev/null 2>&1
      [ "$(xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | sed -n 's/.*= *//p')" = "$desktop" ] && break
      sleep 0.05
    done
    [ "$(xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | sed -n 's/.*= *//p')" = "$desktop" ] || return 1
  done
}

stop_virtual_display() {
  local pid
  for pid in "${_vd_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${_vd_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  _vd_pids=()
}

# Folders of the run's own for the user's configuration, data, cache and state: what the program
# registers with the desktop (link handler, desktop entry, start at log-in) never reaches the real
# user's folders. Removed by stop_private_homes.
_private_homes=""
use_private_homes() {
  _private_homes="$(mktemp -d /tmp/pivra-homes.XXXXXX)"
  export XDG_CONFIG_HOME="$_private_homes/config" XDG_DATA_HOME="$_private_homes/share"
  export XDG_CACHE_HOME="$_private_homes/cache" XDG_STATE_HOME="$_private_homes/state"
}

stop_private_homes() {
  if [ -n "$_private_homes" ]; then rm -rf "$_private_homes"; fi
  _private_homes=""
}

# A private runtime folder, as a login session would give one.
ensure_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
    export XDG_RUNTIME_DIR="$(mktemp -d /tmp/pivra-runtime.XXXXXX)"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
}
