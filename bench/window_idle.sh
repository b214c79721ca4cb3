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
#     processes) use while the window sits idle for IDLE seconds (10),
#   - the CPU share the window's processes take while a chat answer streams:
#     beside a week's report, a question is sent in the chat pane and the
#     chat backend stand-in (nimbrel-chat-backend --mode long) streams about
#     20,000 characters of Markdown, a few words every 20 ms; measured from
#     the answer's first piece to the moment the page shows it whole.
# Every wait has a time-out (a launch: LAUNCH_TIMEOUT, 120 s); a wait that
# runs out ends the bench with what it waited for, and every process it
# started (the display, the watcher, the window and its web processes, the
# stand-in) is stopped on the way out.
# Usage: bench/window_idle.sh [nimbrel executable...]
#   With more than one executable (two builds, say, before and after a
#   change) each launch round starts every one of them in turn, so that
#   they meet the same machine load, and every figure is printed for each.
#   START_ONLY=1 stops after the launch figures.
#   CHAT_BACKEND names the stand-in (default: build/nimbrel-chat-backend of
#   this tree, so that an older build can be measured with it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps=("$@")
[ ${#apps[@]} -gt 0 ] || apps=("$root/build/nimbrel")
idle="${IDLE:-10}"
rounds="${ROUNDS:-5}"
launch_timeout="${LAUNCH_TIMEOUT:-120}"
chat_backend="${CHAT_BACKEND:-$root/build/nimbrel-chat-backend}"
work="$(mktemp -d)"

fail() {
  echo "window_idle: $*" >&2
  exit 1
}
for app in "${apps[@]}"; do [ -x "$app" ] || fail "no program at $app"; done

# The program and every process started under it.
tree() {
  local pids=("$1") i=0
  while [ $i -lt ${#pids[@]} ]; do
    for c in $(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null); do pids+=("$c"); done
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
# stop_tree <pid>: ends a process and everything under it (the window's web
# processes), asking first and forcing after two seconds.
stop_tree() {
  [ -n "${1:-}" ] || return 0
  local pids
  pids=($(tree "$1"))
  kill "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 20); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
}
cleanup() {
  stop_tree "${watcher_pid:-}"
  stop_tree "${app_pid:-}"
  stop_tree "${chat_pid:-}"
  stop_tree "${xvfb_pid:-}"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_for <seconds> <what> <command...>: runs the command every 0.1 s until
# it succeeds; fails the bench with <what> when the time runs out.
wait_for() {
  local seconds="$1" what="$2"
  shift 2
  local tries=$((seconds * 10))
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what (waited $seconds s)"
}

. "$root/scripts/virtual_display.sh"
start_virtual_display "$work/display.txt" || fail "the virtual display did not start"

# Clock ticks of user and system time of the processes given.
ticks() {
  local total=0
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    # Fields 14 and 15 after the command name (which may hold blanks).
    read -r u s < <(sed 's/^.*) //' "/proc/$p/stat" | awk '{ print $12, $13 }') || continue
    total=$((total + u + s))
  done
  echo "$total"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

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
fresh_data() {
  rm -rf "$work/data"
  if [ "${RETURNING:-}" = 1 ]; then
    mkdir -p "$work/data/com.larkspan.nimbrel"
    printf '%s' "$people" >"$work/data/com.larkspan.nimbrel/nimbrel.dat"
  fi
}

# Launches a program under the watcher; leaves its output in $work/frame.txt
# and the program's process id in $app_pid, the program still running. With
# RETURNING=1 the data folder holds a person and the first card is watched.
launch() {
  fresh_data
  local watched=(645 300 2563eb)
  [ "${RETURNING:-}" = 1 ] && watched=(297 180 8b5cf6)
  : >"$work/err.txt"
  XDG_DATA_HOME="$work/data" DISPLAY="$display" "$work/first_frame" 700 8 "${watched[@]}" $((launch_timeout * 1000)) \
    "$@" >"$work/frame.txt" 2>"$work/err.txt" &
  watcher_pid=$!
  # The watcher gives up connecting to the display after 10 s on its own
  # (first_frame.c), saying so; a display that accepts the connection and
  # never answers would otherwise hold it, and the bench, for good.
  watcher_started() {
    grep -q '^pid:' "$work/err.txt" && return 0
    kill -0 "$watcher_pid" 2>/dev/null && return 1
    cat "$work/err.txt" >&2
    fail "the watcher of $1 ended before it launched anything"
  }
  wait_for 15 "the watcher did not start $1" watcher_started "$1"
  app_pid="$(sed -n 's/^pid: //p' "$work/err.txt")"
  # The watcher gives up on its own at the time-out, and a read of the
  # screen stuck past it ends it too; this one is the bench's own bound.
  wait_for $((launch_timeout + 10)) "the watcher of $1 did not end" eval '! kill -0 "$watcher_pid" 2>/dev/null'
  local rc=0
  wait "$watcher_pid" || rc=$?
  watcher_pid=""
  if [ $rc -ne 0 ]; then
    cat "$work/frame.txt" "$work/err.txt" >&2
    fail "the launch of $1 did not paint within $launch_timeout s"
  fi
}
stop() {
  stop_tree "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  sleep 0.3
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/floor.txt"
for n in "${!apps[@]}"; do : >"$work/frame_ms.$n"; : >"$work/content_ms.$n"; : >"$work/returning_ms.$n"; done
for _ in $(seq "$rounds"); do
  launch "$work/least_webview"
  sed -n 's/^page painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/floor.txt"
  stop
  for n in "${!apps[@]}"; do
    launch "${apps[$n]}"
    sed -n 's/^first frame: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/frame_ms.$n"
    sed -n 's/^page painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/content_ms.$n"
    stop
  done
  for n in "${!apps[@]}"; do
    RETURNING=1 launch "${apps[$n]}"
    sed -n 's/^page painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt" >>"$work/returning_ms.$n"
    stop
  done
done
floor=$(median <"$work/floor.txt")
runs() { tr '\n' ' ' <"$1"; }
# ratios <file>: each launch's time over the floor's median, least to most.
ratios() { sort -n "$1" | awk -v f="$floor" '{ printf "%s%.2f", (NR > 1 ? " " : ""), $1 / f }'; }
echo "least WebKitGTK window, first paint: $floor ms after launch (runs: $(runs "$work/floor.txt"))"
for n in "${!apps[@]}"; do
  # Which build a figure is for, when there are several.
  name=""
  [ ${#apps[@]} -gt 1 ] && name=" (${apps[$n]})"
  frame=$(median <"$work/frame_ms.$n")
  content=$(median <"$work/content_ms.$n")
  returning=$(median <"$work/returning_ms.$n")
  echo "Nimbrel$name, first frame: $frame ms after launch (runs: $(runs "$work/frame_ms.$n"))"
  echo "Nimbrel$name, first content (first run): $content ms after launch (runs: $(runs "$work/content_ms.$n"))"
  echo "Nimbrel$name, first content (returning user): $returning ms after launch (runs: $(runs "$work/returning_ms.$n"))"
  awk -v c="$content" -v f="$floor" -v r="$(ratios "$work/content_ms.$n")" -v name="$name" \
    'BEGIN { printf "first run%s / least window: %.2f (target 1.15; each launch: %s)\n", name, c / f, r }'
  awk -v c="$returning" -v f="$floor" -v r="$(ratios "$work/returning_ms.$n")" -v name="$name" \
    'BEGIN { printf "returning user%s / least window: %.2f (target 1.3; each launch: %s)\n", name, c / f, r }'
done

[ "${START_ONLY:-}" = 1 ] && exit 0

hz=$(getconf CLK_TCK)
# cpu_share <label> <ticks> <milliseconds> <processes>
cpu_share() {
  awk -v t="$2" -v hz="$hz" -v ms="$3" -v n="$4" -v what="$1" 'BEGIN {
    printf "%s: %.2f CPU seconds in %.1f s over %d processes (%.1f%% of one core)\n", what, t / hz, ms / 1000, n,
      t / hz / (ms / 1000) * 100
  }'
}

# idle_cost <label> <settle seconds> [program ...]: the CPU the launched
# window's processes use over IDLE seconds once SETTLE seconds have passed.
idle_cost() {
  local label="$1" settle="$2"
  shift 2
  launch "$@"
  sleep "$settle"
  kill -0 "$app_pid" 2>/dev/null || fail "the window of \"$label\" ended before it was measured"
  local pids before after
  pids=($(tree "$app_pid"))
  before=$(ticks "${pids[@]}")
  sleep "$idle"
  pids=($(tree "$app_pid"))
  after=$(ticks "${pids[@]}")
  cpu_share "$label" $((after - before)) $((idle * 1000)) "${#pids[@]}"
  stop
}

# stream_cost <label> <program>: the CPU share of the window's processes
# while the stand-in's long answer streams into its chat pane.
stream_cost() {
  local label="$1" app="$2" asked
  # The stand-in serves every window in turn; this one's question is the
  # next it sees.
  asked=$(grep -c '^request long' "$work/chat.txt" || true)
  RETURNING=1 fresh_data
  XDG_DATA_HOME="$work/data" DISPLAY="$display" NIMBREL_E2E_SCRIPT="$work/stream_script.js" \
    NIMBREL_CHAT_BACKEND_URL="$chat_url" "$app" >"$work/stream_out.txt" 2>"$work/stream_err.txt" &
  app_pid=$!
  page_said() { grep -q "$1" "$work/stream_out.txt" 2>/dev/null; }
  streaming() {
    [ "$(grep -c '^request long' "$work/chat.txt" || true)" -gt "$asked" ] && return 0
    page_said '^E2E-RESULT ' && { cat "$work/stream_out.txt" >&2; fail "the page ended before the answer streamed"; }
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/stream_err.txt" >&2; fail "the window ended before the answer streamed"; }
    return 1
  }
  wait_for "$launch_timeout" "no answer streamed: the page did not ask, or the window did not reach the stand-in" streaming
  local pids before after start end parts="" result shown
  pids=($(tree "$app_pid"))
  before=$(ticks "${pids[@]}")
  for p in "${pids[@]}"; do echo "$p $(ticks "$p")"; done >"$work/stream_before.txt"
  start=$(now_ms)
  wait_for 600 "the answer did not show whole" page_said '^E2E-READY answered'
  pids=($(tree "$app_pid"))
  after=$(ticks "${pids[@]}")
  end=$(now_ms)
  # Each process's part, by its program's name.
  for p in "${pids[@]}"; do
    local was
    was=$(awk -v p="$p" '$1 == p { print $2 }' "$work/stream_before.txt")
    parts+="$(cat "/proc/$p/comm" 2>/dev/null || echo "$p") $(awk -v t=$(($(ticks "$p") - ${was:-0})) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }') s, "
  done
  wait_for 30 "the page did not report" page_said '^E2E-RESULT '
  result="$(sed -n 's/^E2E-RESULT //p' "$work/stream_out.txt" | head -1)"
  shown="$(printf '%s' "$result" | python3 -c '
import json, sys
r = json.load(sys.stdin)
if "failure" in r: sys.exit("window_idle: " + r["failure"])
print("%d characters shown %.1f s after the question" % (r["chars"], r["ms"] / 1000))
')"
  cpu_share "$label ($shown)" $((after - before)) $((end - start)) "${#pids[@]}"
  echo "  of which: ${parts%, }"
  stop
}

# Streaming: the stand-in answers every question with its long answer, whose
# first piece goes out as it says on its output that the request came.
[ -x "$chat_backend" ] || fail "no chat backend stand-in at $chat_backend (build nimbrel-chat-backend)"
"$chat_backend" --mode long --interval 20 >"$work/chat.txt" 2>&1 &
chat_pid=$!
wait_for 10 "the chat backend stand-in did not start" grep -q '^listening on ' "$work/chat.txt"
chat_url="http://$(sed -n 's/^listening on //p' "$work/chat.txt")"
cat "$root/shell/tests/e2e/page_helpers.js" "$root/bench/window_stream.js" >"$work/stream_script.js"

for app in "${apps[@]}"; do
  name=""
  [ ${#apps[@]} -gt 1 ] && name=" (${app})"
  # The idle window: started once more, its start-up work left to settle.
  idle_cost "idle$name" 3 "$app"
  # A returning user's home page while the Moon is void of course (Ann
  # Harbor sees New York's clock: void from 11:19am to 5:35pm on 1 March
  # 2027, by the Swiss Ephemeris), so its cards alert. The clock is held
  # there with libfaketime (Debian's faketime); the cards' pulse has ended
  # by the time the measurement starts.
  if command -v faketime >/dev/null; then
    RETURNING=1 idle_cost "idle with an alert card$name" 12 faketime -f "@2027-03-01 18:00:00" "$app"
  else
    echo "idle with an alert card: not measured (faketime is not installed)"
  fi
  stream_cost "streaming a chat answer$name" "$app"
done
