#!/usr/bin/env bash
# Runs the benchmarks under bench/ against the build, under a private virtual display with a
# window manager. Each benchmark prints its own table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/display.sh"
ensure_runtime_dir

trap stop_virtual_display EXIT
start_virtual_display
echo "[bench] virtual display $DISPLAY"

# The desktop layer: one look of the active-context watcher, and the open-window list.
"$root/build/pivra_desktop_bench" --benchmark_counters_tabular=true

# The command dispatcher: one call from the request's text to the answer's text. Read the median
# of the ten repetitions.
"$root/build/pivra_dispatch_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
