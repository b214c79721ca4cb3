#!/usr/bin/env bash
# The chat's cost under answers that come faster than a page can draw, for
# one or more builds side by side, in turns, on the same machine: beside a
# week's report (bench/chat_flood.js),
#   - a fresh question answered a word an event, 10,000 events a second,
#     stopped 3 s after its first text;
#   - a question flooded with text as fast as the backend can send it, until
#     the answer is cut at 256 KiB and the page shows the cut note;
#   - a follow-up whose history holds that answer, answered at 10,000 events
#     a second, stopped 6 s after its first text.
# For each it prints how long its first text (the flood: its cut note) took
# to show, the window's CPU share (the program and its web processes) from
# the question to the Stop (the flood: to its cut note), the longest time the page's
# 50 ms timer went without ticking (the page deaf to wheel and clicks),
# and, for a Stop, the time from the moment it was pressed to the moment the
# stand-in saw its reply's reader go. Every wait has a time-out; whatever
# the bench started is stopped on the way out.
# Usage: bench/chat_flood.sh <nimbrel executable>... (default: build/nimbrel)
#   CHAT_BACKEND names the stand-in (default: build/nimbrel-chat-backend of
#   this tree, so older builds are measured against the same stand-in).
#   ROUNDS (1) runs of each build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -gt 0 ] || set -- "$root/build/nimbrel"
rounds="${ROUNDS:-1}"
chat_backend="${CHAT_BACKEND:-$root/build/nimbrel-chat-backend}"
work="$(mktemp -d)"

fail() {
  echo "chat_flood: $*" >&2
  exit 1
}
for app in "$@"; do [ -x "$app" ] || fail "no program at $app"; done
[ -x "$chat_backend" ] || fail "no chat backend stand-in at $chat_backend"

tree() {
  local pids=("$1") i=0
  while [ $i -lt ${#pids[@]} ]; do
    for c in $(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null); do pids+=("$c"); done
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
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
  stop_tree "${app_pid:-}"
  stop_tree "${chat_pid:-}"
  stop_tree "${xvfb_pid:-}"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

. "$root/scripts/virtual_display.sh"
start_virtual_display "$work/display.txt" || fail "the virtual display did not start"

ticks() {
  local total=0
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    read -r u s < <(sed 's/^.*) //' "/proc/$p/stat" | awk '{ print $12, $13 }') || continue
    total=$((total + u + s))
  done
  echo "$total"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
hz=$(getconf CLK_TCK)

"$chat_backend" >"$work/chat.txt" 2>&1 &
chat_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/chat.txt" && break; sleep 0.1; done
chat_url="http://$(sed -n 's/^listening on //p' "$work/chat.txt")"
[ "$chat_url" != "http://" ] || fail "the chat backend stand-in did not start"

people='{"birth_data_records":[{"id":"ann","name":"Ann Harbor","sex":"female","date":"1990-05-15","time":"14:30",
"timeUnknown":false,"city":"New York","country":"US","latitude":40.7128,"longitude":-74.006,
"timezone":"America/New_York","display_timezone":"America/New_York","utc_date":"1990-05-15","utc_time":"18:30",
"favorite":false,"created_at":"2025-01-01T00:00:00.000Z","updated_at":"2025-01-01T00:00:00.000Z"}],
"birth_data_settings":{"selectedBirthDataId":"ann"}}'
cat "$root/shell/tests/e2e/page_helpers.js" "$root/bench/chat_flood.js" >"$work/script.js"

# wait_line <seconds> <n> <pattern>: until the window's output holds the
# pattern n times.
wait_line() {
  local tries=$(($1 * 10))
  for _ in $(seq "$tries"); do
    [ "$(grep -c "$3" "$work/out.txt" 2>/dev/null || true)" -ge "$2" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/err.txt" >&2; fail "the window ended early"; }
    sleep 0.1
  done
  fail "waited $1 s for \"$3\" (#$2)"
}

# measure <app>: one run; prints a line per question.
measure() {
  local app="$1" label="$2"
  rm -rf "$work/data"
  mkdir -p "$work/data/com.larkspan.nimbrel"
  printf '%s' "$people" >"$work/data/com.larkspan.nimbrel/nimbrel.dat"
  local seen_before
  seen_before="$(grep -c '^stream ended rapid ' "$work/chat.txt" || true)"
  XDG_DATA_HOME="$work/data" DISPLAY="$display" NIMBREL_E2E_SCRIPT="$work/script.js" \
    NIMBREL_CHAT_BACKEND_URL="$chat_url" "$app" >"$work/out.txt" 2>"$work/err.txt" &
  app_pid=$!
  local cpu=() span=() n
  for n in 1 2 3; do
    wait_line 600 "$n" '^E2E-READY streaming'
    local pids before start
    pids=($(tree "$app_pid"))
    before=$(ticks "${pids[@]}")
    start=$(now_ms)
    wait_line 900 "$n" '^E2E-READY stopped'
    pids=($(tree "$app_pid"))
    cpu+=($(($(ticks "${pids[@]}") - before)))
    span+=($(($(now_ms) - start)))
  done
  wait_line 600 1 '^E2E-RESULT '
  local result
  result="$(sed -n 's/^E2E-RESULT //p' "$work/out.txt" | head -1)"
  # Both rapid streams of this run ended while the window was open, or the
  # backend never saw their Stop (it would see the window close instead).
  for _ in $(seq 100); do
    [ "$(grep -c '^stream ended rapid ' "$work/chat.txt" || true)" -ge $((seen_before + 2)) ] && break
    sleep 0.1
  done
  local ends
  ends="$(grep '^stream ended rapid ' "$work/chat.txt" | tail -n +$((seen_before + 1)) | awk '{ print $NF }' | tr '\n' ' ')"
  stop_tree "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  sleep 1
  # shellcheck disable=SC2001
  RESULT="$result" ENDS="$ends" CPU="${cpu[*]}" SPAN="${span[*]}" HZ="$hz" LABEL="$label" python3 - <<'PY'
import json, os
r = json.loads(os.environ["RESULT"])
if "failure" in r:
    raise SystemExit("chat_flood: " + r["failure"])
ends = [int(x) for x in os.environ["ENDS"].split()]
cpu = [int(x) for x in os.environ["CPU"].split()]
span = [int(x) for x in os.environ["SPAN"].split()]
hz = int(os.environ["HZ"])
label = os.environ["LABEL"]
def share(i):
    return "%.1f CPU s in %.1f s (%.0f%% of a core)" % (cpu[i] / hz, span[i] / 1000, cpu[i] / hz / (span[i] / 1000) * 100)
def stop(q, i):
    # The stand-in's ends of this run's two rapid streams, in order.
    if i >= len(ends):
        return "the backend never saw the Stop"
    if ends[i] < q["stop_at"]:
        return "the answer had already been cut at its limit %.1f s before Stop" % ((q["stop_at"] - ends[i]) / 1000)
    return "Stop reached the backend %d ms after it was pressed" % (ends[i] - q["stop_at"])
print("%s, fresh question at 10,000 events/s: first text %.1f s after it; %s; page deaf for up to %.1f s; %s" % (
    label, r["rapid"]["first_text_ms"] / 1000, share(0), r["rapid"]["freeze_ms"] / 1000, stop(r["rapid"], 0)))
print("%s, flood cut at 256 KiB: cut note %.1f s after the question; %s; page deaf for up to %.1f s" % (
    label, r["flood"]["cut_note_ms"] / 1000, share(1), r["flood"]["freeze_ms"] / 1000))
print("%s, follow-up holding that answer at 10,000 events/s: first text %.1f s after it; %s; page deaf for up to %.1f s; %s" % (
    label, r["followup"]["first_text_ms"] / 1000, share(2), r["followup"]["freeze_ms"] / 1000, stop(r["followup"], 1)))
PY
}

for round in $(seq "$rounds"); do
  for app in "$@"; do
    measure "$app" "$app (round $round)"
  done
done
