#!/usr/bin/env bash
# Times the daily planner's whole command for one day with a person (every
# engine run through the bundled engine, Mercury's stored year, parsing and
# the report) in real time and prints the median of nine repetitions beside
# the median time of as many bare process starts as the day makes engine
# runs, and the difference. Extra arguments go to the bench (Google
# Benchmark flags).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DNIMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target daily_planner_bench >/dev/null
python3 "$root/bench/planner_medians.py" "$build/bench/daily_planner_bench" "$@"
