#!/usr/bin/env bash
# Runs the benchmarks under bench/ against the build. Each benchmark prints its own table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The command dispatcher: one call from the request's text to the answer's text. Read the median
# of the ten repetitions.
"$root/build/pivra_dispatch_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
