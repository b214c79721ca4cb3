#!/usr/bin/env bash
# Times the daily planner's whole command for one day with a person (every
# engine run through the bundled engine, Mercury's stored year, parsing and
# the report) and prints the median of nine repetitions.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DNIMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target daily_planner_bench >/dev/null
"$build/bench/daily_planner_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E "median|Benchmark|---"
