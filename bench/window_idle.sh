#!/usr/bin/env bash
# Starts the Nimbrel window under a virtual display and prints, measured
# from outside the window:
#   - the time from launch to the first painted frame (the navigation bar's
#     dark blue read off the display, see first_frame.c) and to the page's
#     own first paint (its help banner),
#   - the CPU seconds the window's processes (the program and its web
#     processes) use while the window sits idle for IDLE seconds (10).
# Usage: bench/window_idle.sh [nimbrel executable]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
app="${1:-$root/build/nimbrel}"
idle="${IDLE:-10}"
work="$(mktemp -d)"

display=""
for n in $(seq 130 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "${app_pid:-}" "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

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

# The first frame is watched by a small X client that launches the window
# itself and reads one pixel of the navigation bar every 2 ms; then it
# waits for the home page's help banner (light blue, drawn by the page).
cc -O2 -o "$work/first_frame" "$root/bench/first_frame.c" -lX11
XDG_DATA_HOME="$work/data" DISPLAY="$display" "$work/first_frame" 700 8 700 66 f0f9ff 60000 "$app" \
  >"$work/frame.txt" 2>"$work/err.txt" &
watcher=$!
for _ in $(seq 100); do grep -q '^pid:' "$work/err.txt" 2>/dev/null && break; sleep 0.05; done
app_pid="$(sed -n 's/^pid: //p' "$work/err.txt")"
wait "$watcher" || { cat "$work/frame.txt" "$work/err.txt"; exit 1; }
cat "$work/frame.txt"

# Let the start-up work settle, then measure the idle window.
sleep 3
pids=($(tree "$app_pid"))
hz=$(getconf CLK_TCK)
before=$(ticks "${pids[@]}")
sleep "$idle"
pids=($(tree "$app_pid"))
after=$(ticks "${pids[@]}")
awk -v t=$((after - before)) -v hz="$hz" -v s="$idle" -v n="${#pids[@]}" 'BEGIN {
  printf "idle: %.2f CPU seconds in %d s over %d processes (%.1f%% of one core)\n", t / hz, s, n, t / hz / s * 100
}'
