#!/usr/bin/env bash
# Times the quarterly planner's whole command for one quarter and the travel
# planner's for one month (every engine run through the bundled engine, the
# filter and the report) and prints the medians of nine repetitions.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DNIMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target month_planners_bench >/dev/null
"$build/bench/month_planners_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E "median|Benchmark|---"
