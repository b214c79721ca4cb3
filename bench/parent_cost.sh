#!/usr/bin/env bash
# What the weekly, the daily, the Mercury year, the Moon's month and the
# quarter cost their own process above the processes they start: for each, the instructions this process
# executes (callgrind, which counts only the process it runs, not the
# engine processes; the report's part and the floor's part each counted on
# its own) and its CPU time, for one report and for as many bare process
# starts as the report makes engine runs, and the difference.
#
#   bash bench/parent_cost.sh [OTHER_BUILD_DIR]
#
# NIMBREL_REPORTS="weekly daily" measures only the reports it names (as
# bench/parent_cost takes them).
#
# With OTHER_BUILD_DIR (a build of another checkout, configured with
# -DNIMBREL_BENCH=ON and holding the same bench/parent_cost.cpp), the same
# figures of that build are printed first, side by side in one run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DNIMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target parent_cost >/dev/null
builds=("$build")
if [ $# -gt 0 ]; then
  cmake --build "$1" --target parent_cost >/dev/null
  builds=("$1" "$build")
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

# Instructions of one part (measured_report or measured_floor) of one report.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$3" "$1/bench/parent_cost" "$2" 1 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

printf '%-14s %-36s %5s %14s %14s %12s %9s\n' report build runs floor_Minstr report_Minstr own_Minstr own_ms
for report in ${NIMBREL_REPORTS:-weekly daily mercury_year moon_month quarterly}; do
  for b in "${builds[@]}"; do
    line="$("$b/bench/parent_cost" "$report" 9)"
    runs="$(sed -n 's/^[a-z_]*: \([0-9]*\) engine runs.*/\1/p' <<<"$line")"
    own_ms="$(sed -n 's/.*own cost above the floor \([0-9.-]*\) ms.*/\1/p' <<<"$line")"
    floor="$(instructions "$b" "$report" measured_floor)"
    whole="$(instructions "$b" "$report" measured_report)"
    awk -v r="$report" -v b="$b" -v n="$runs" -v f="$floor" -v w="$whole" -v ms="$own_ms" 'BEGIN {
      printf "%-14s %-36s %5s %14.2f %14.2f %12.2f %9s\n", r, b, n, f / 1e6, w / 1e6, (w - f) / 1e6, ms
    }'
  done
done
