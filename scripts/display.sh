# Sourced by the run and test scripts: a private virtual display with a window manager.
# start_virtual_display sets DISPLAY; stop_virtual_display ends what it started (by PID).

_vd_pids=()

start_virtual_display() {
  # A random number from a range that others do not start at, checked free, and another one when
  # the server does not come up: servers started side by side with -displayfd race for the lowest
  # free number, and the loser can take the winner's lock file with it (as tests/xdisplay.py does).
  local attempt number pid i
  for attempt in $(seq 20); do
    number=$((100 + RANDOM % 800))
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    for i in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      if DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
        _vd_pids+=("$pid")
        export DISPLAY=":$number"
        openbox >/dev/null 2>&1 &
        _vd_pids+=($!)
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

stop_virtual_display() {
  local pid
  for pid in "${_vd_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${_vd_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  _vd_pids=()
}

# A private runtime folder, as a login session would give one.
ensure_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
    export XDG_RUNTIME_DIR="$(mktemp -d /tmp/pivra-runtime.XXXXXX)"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
}
