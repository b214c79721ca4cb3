#!/usr/bin/env bash
# Times one natal run of the engine (-v -a) against a process that does
# nothing (/bin/true) and prints the medians and their ratio. A run should
# cost a few process starts, not more.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
engine="${1:-$root/build/resources/bin/astrolog}"
runs="${RUNS:-41}"

median_ms() {
  local -a times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.3f", $1 / 1000 }'
}

natal=$(median_ms "$engine" -q 7 4 1990 14:30 -z 0 -zl 0W07 51N30 -v -a)
empty=$(median_ms /bin/true)
awk -v a="$natal" -v b="$empty" 'BEGIN { printf "natal run (-v -a): %s ms median\n/bin/true: %s ms median\nratio: %.1f\n", a, b, a / b }'
