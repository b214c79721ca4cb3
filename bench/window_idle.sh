#!/usr/bin/env bash
# Starts the Nimbrel window under a virtual display and prints, measured
# from outside the window:
#   - the time from launch to the first painted frame (the navigation bar's
#     dark blue read off the display, see first_frame.c) and to the home
#     page's first content: on a first run its "Enter Birth Data" button, for
#     a returning user (one person stored) the first card's border,
#   - in the same run and the same way, the time from launch to the first
#     paint of the least WebKitGTK window (least_webview.c), the floor the
#     first content is held against, and the ratio of the two; each figure is
#     the median of ROUNDS (5) launches, the two programs taking turns,
#   - the CPU seconds the window's processes (the program and its web
#     processes) use while the window sits idle for IDLE seconds (10).
# Usage: bench/window_idle.sh [nimbrel executable]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
app="${1:-$root/build/nimbrel}"
idle="${IDLE:-10}"
rounds="${ROUNDS:-5}"
work="$(mktemp -d)"

. "$root/scripts/virtual_display.sh"
start_virtual_display "$work/display.txt"
cleanup() { kill "${app_pid:-}" "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The program and every process started under it.
tree() {
  local pids=("$1") i=0
  while [ $i -lt ${#pids[@]} ]; do
    for c in $(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null); do pids+=("$c"); done
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
# Clock ticks of user and system time of the processes given.
ticks() {
  local total=0
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    # Fields 14 and 15 after the command name (which may hold blanks).
    read -r u s < <(sed 's/^.*) //' "/proc/$p/stat" | awk '{ print $12, $13 }')
    total=$((total + u + s))
  done
  echo "$total"
}

# Each launch is watched by a small X client that starts the program itself
# and reads one pixel of the navigation bar every 2 ms, then one pixel of the
# home page's content: the first run's button (solid #2563eb at 645,300 in
# the 1440x900 window) or the left border of the first card (#8b5cf6 at
# 297,180).
cc -O2 -o "$work/first_frame" "$root/bench/first_frame.c" -lX11
# shellcheck disable=SC2046
cc -O2 -o "$work/least_webview" "$root/bench/least_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)

# One person stored, as a returning user's data folder holds it.
people='{"birth_data_records":[{"id":"ann","name":"Ann Harbor","sex":"female","date":"1990-05-15","time":"14:30",
"timeUnknown":false,"city":"New York","country":"US","latitude":40.7128,"longitude":-74.006,
"timezone":"America/New_York","display_timezone":"America/New_York","utc_date":"1990-05-15","utc_time":"18:30",
"favorite":false,"created_at":"2025-01-01T00:00:00.000Z","updated_at":"2025-01-01T00:00:00.000Z"}],
"birth_data_settings":{"selectedBirthDataId":"ann"}}'

# Launches a program under the watcher; leaves its output in $work/frame.txt
# and the program's process id in $app_pid, the program still running. With
# RETURNING=1 the data folder holds a person and the first card is watched.
launch() {
  rm -rf "$work/data"
  local content=(645 300 2563eb)
  if [ "${RETURNING:-}" = 1 ]; then
    mkdir -p "$work/data/com.larkspan.nimbrel"
    printf '%s' "$people" >"$work/data/com.larkspan.nimbrel/nimbrel.dat"
    content=(297 180 8b5cf6)
  fi
  XDG_DATA_HOME="$work/data" DISPLAY="$display" "$work/first_frame" 700 8 "${content[@]}" 60000 "$@" \
    >"$work/frame.txt" 2>"$work/err.txt" &
  local watcher=$!
  for _ in $(seq 100); do grep -q '^pid:' "$work/err.txt" 2>/dev/null && break; sleep 0.05; done
  app_pid="$(sed -n 's/^pid: //p' "$work/err.txt")"
  wait "$watcher" || { cat "$work/frame.txt" "$work/err.txt"; exit 1; }
}
stop() {
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  app_pid=""
  sleep 0.3
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/floor.txt"; : >"$work/frame_ms.txt"; : >"$work/content_ms.txt"; : >"$work/returning_ms.txt"
for _ in $(seq "$rounds"); do
  launch "$work/least_webview"
  sed -n 's/^page painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/floor.txt"
  stop
  launch "$app"
  sed -n 's/^first frame: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/frame_ms.txt"
  sed -n 's/^page painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/content_ms.txt"
  stop
  RETURNING=1 launch "$app"
  sed -n 's/^page painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/returning_ms.txt"
  stop
done
floor=$(median <"$work/floor.txt")
frame=$(median <"$work/frame_ms.txt")
content=$(median <"$work/content_ms.txt")
returning=$(median <"$work/returning_ms.txt")
echo "least WebKitGTK window, first paint: $floor ms after launch (runs: $(tr '\n' ' ' <"$work/floor.txt"))"
echo "Nimbrel, first frame: $frame ms after launch (runs: $(tr '\n' ' ' <"$work/frame_ms.txt"))"
echo "Nimbrel, first content (first run): $content ms after launch (runs: $(tr '\n' ' ' <"$work/content_ms.txt"))"
echo "Nimbrel, first content (returning user): $returning ms after launch (runs: $(tr '\n' ' ' <"$work/returning_ms.txt"))"
awk -v c="$content" -v f="$floor" 'BEGIN { printf "first run / least window: %.2f (target 1.15)\n", c / f }'
awk -v c="$returning" -v f="$floor" 'BEGIN { printf "returning user / least window: %.2f (target 1.3)\n", c / f }'

# idle_cost <label> <settle seconds> [program ...]: the CPU the launched
# window's processes use over IDLE seconds once SETTLE seconds have passed.
idle_cost() {
  local label="$1" settle="$2"
  shift 2
  launch "$@"
  sleep "$settle"
  pids=($(tree "$app_pid"))
  hz=$(getconf CLK_TCK)
  before=$(ticks "${pids[@]}")
  sleep "$idle"
  pids=($(tree "$app_pid"))
  after=$(ticks "${pids[@]}")
  awk -v t=$((after - before)) -v hz="$hz" -v s="$idle" -v n="${#pids[@]}" -v what="$label" 'BEGIN {
    printf "%s: %.2f CPU seconds in %d s over %d processes (%.1f%% of one core)\n", what, t / hz, s, n, t / hz / s * 100
  }'
  stop
}

# The idle window: started once more, its start-up work left to settle.
idle_cost idle 3 "$app"
# A returning user's home page while the Moon is void of course (Ann Harbor
# sees New York's clock: void from 11:19am to 5:35pm on 1 March 2027, by the
# Swiss Ephemeris), so its cards alert. The clock is held there with
# libfaketime (Debian's faketime); the cards' pulse has ended by the time the
# measurement starts.
if command -v faketime >/dev/null; then
  RETURNING=1 idle_cost "idle with an alert card" 12 faketime -f "@2027-03-01 18:00:00" "$app"
else
  echo "idle with an alert card: not measured (faketime is not installed)"
fi
