#!/usr/bin/env bash
# Starts the overlay on the current display, or on a virtual one when there is none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/display.sh"
ensure_runtime_dir

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  trap stop_virtual_display EXIT
  start_virtual_display --compositor
  echo "[run] no display: running under a virtual display $DISPLAY (Xvfb + openbox + xcompmgr); stop with Ctrl+C"
fi
"$root/build/pivra" "$@"
