# Sourced by the run and test scripts: a private virtual display with a window manager.
# start_virtual_display sets DISPLAY; stop_virtual_display ends what it started (by PID).

_vd_pids=()

start_virtual_display() {
  local fd_file
  fd_file="$(mktemp)"
  # -displayfd picks a free display number and tells us which.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  _vd_pids+=($!)
  local i
  for i in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
  for i in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
  done
  openbox >/dev/null 2>&1 &
  _vd_pids+=($!)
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
