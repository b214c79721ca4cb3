#!/usr/bin/env bash
# Times the quarterly planner's whole command for one quarter and the travel
# planner's for one month (every engine run through the bundled engine, the
# filter and the report) in real time and prints for each the median of
# nine repetitions beside the median time of as many bare process starts as
# it makes engine runs, and the difference. Extra arguments go to the bench
# (Google Benchmark flags).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DNIMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target month_planners_bench >/dev/null
python3 "$root/bench/planner_medians.py" "$build/bench/month_planners_bench" "$@"
