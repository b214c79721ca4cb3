#!/usr/bin/env bash
# Times engine runs against a process that does nothing (/bin/true) and
# prints the per-run medians and their ratios: one natal run (-v -a), which
# should cost little more than a process start, one month search (-dm)
# among the default bodies and one year search (-dy) among every default
# body.
#
# Each figure is the median over BATCHES batches of the time of RUNS runs
# in a row divided by RUNS. Every process, /bin/true's as well as the
# engine's, is started the way the application starts the engine
# (posix_spawn, standard streams to /dev/null, then waiting for it) by one
# small helper that reads the clock around each batch: a loop in bash would
# charge each start bash's own fork, far dearer than the spawn, and so lift
# the floor and shrink every ratio (1.2 to 1.3 for a natal run, against 1.5
# to 2.2 spawned). The commands of one round alternate, so a machine that
# slows down or speeds up affects them alike.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
engine="${1:-$root/build/resources/bin/astrolog}"
runs="${RUNS:-20}"
batches="${BATCHES:-9}"

natal=("$engine" -q 7 4 1990 14:30 -z 0 -zl 0W07 51N30 -v -a)
month=("$engine" -qm 2 2025 -dm -z 5 -z0 0)
year=("$engine" -qy 2024 -dy -z 0)

# Microseconds per run of one batch of "$@", each run spawned as above.
batch_us() {
  python3 - "$runs" "$@" <<'PY'
import os, sys, time
runs, argv = int(sys.argv[1]), sys.argv[2:]
null = os.open(os.devnull, os.O_RDWR)
actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
start = time.perf_counter()
for _ in range(runs):
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    os.waitpid(pid, 0)
print(round((time.perf_counter() - start) * 1e6 / runs))
PY
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] / 1000 }'; }

t_true=() t_natal=() t_month=() t_year=()
for ((b = 0; b < batches; b++)); do
  t_true+=("$(batch_us /bin/true)")
  t_natal+=("$(batch_us "${natal[@]}")")
  t_month+=("$(runs=$(((runs + 3) / 4)) batch_us "${month[@]}")")
  t_year+=("$(runs=$(((runs + 9) / 10)) batch_us "${year[@]}")")
done

empty=$(printf '%s\n' "${t_true[@]}" | median)
n=$(printf '%s\n' "${t_natal[@]}" | median)
m=$(printf '%s\n' "${t_month[@]}" | median)
y=$(printf '%s\n' "${t_year[@]}" | median)
awk -v t="$empty" -v n="$n" -v m="$m" -v y="$y" 'BEGIN {
  printf "/bin/true: %s ms a run\n", t
  printf "natal run (-v -a): %s ms a run, %.2f times /bin/true\n", n, n / t
  printf "month search (-dm): %s ms a run, %.1f times /bin/true\n", m, m / t
  printf "year search (-dy, every default body): %s ms a run, %.1f times /bin/true\n", y, y / t
}'
