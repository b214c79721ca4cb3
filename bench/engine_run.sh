#!/usr/bin/env bash
# Times engine runs against a process that does nothing (/bin/true) and
# prints the medians and their ratios: one natal run (-v -a), which should
# cost a few process starts, one month search (-dm), which should take well
# under a second, and one year search (-dy) among every body.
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

month=$(median_ms "$engine" -qm 2 2025 -dm -z 5 -z0 0)
year=$(median_ms "$engine" -qy 2024 -dy -z 0)
awk -v a="$month" -v b="$year" -v c="$empty" 'BEGIN { printf "month search (-dm): %s ms median, ratio %.1f\nyear search (-dy, every body): %s ms median, ratio %.1f\n", a, a / c, b, b / c }'
