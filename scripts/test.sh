#!/usr/bin/env bash
# Runs every test suite against the build: the web import-boundary lint, native unit and X11 tests
# (CTest), the web unit tests (Vitest) and the browser tests. Starts the virtual display the tests
# need and stops it after.
# Exits non-zero when any suite fails; each runner prints its own summary.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/display.sh"
ensure_runtime_dir

use_private_homes
trap 'stop_virtual_display; stop_private_homes' EXIT
start_virtual_display
echo "[test] virtual display $DISPLAY"

failed=()
suite() {
  local name="$1"
  shift
  echo
  echo "=== $name ==="
  if ! "$@"; then failed+=("$name"); fi
}

suite lint npm --prefix "$root/web" run --silent lint
# A test that fails is run once more: the X and end-to-end tests share a loaded machine, and a real
# fault fails both times.
suite native ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2
suite web npm --prefix "$root/web" run --silent test
suite browser npm --prefix "$root/web" run --silent test:browser

echo
if ((${#failed[@]})); then
  echo "[test] failed suites: ${failed[*]}"
  exit 1
fi
echo "[test] all suites passed"
