#!/usr/bin/env bash
# The chat against the chat stand-in in the real window: an answer that
# never ends leaves the page's timers running and stops at Stop (the reply's
# connection closes too), an answer that floods in is cut at its limit with
# a message, a reply cut inside a line and a 429 say so, and the memory of
# the application and its web process stays bounded throughout.
# Usage: run_chat_e2e.sh <nimbrel executable> <nimbrel-chat-backend> <artifact folder>
set -euo pipefail
app="$1"; backend="$2"; artifacts="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"
busy_pids=()
stop_chat() { kill "${backend_pid:-}" "${sampler_pid:-}" "${busy_pids[@]}" 2>/dev/null || true; stop_all; }
trap stop_chat EXIT

# Every core busy for the whole run, the page's rest included: the timer's
# rate at rest and while answers stream are measured under the same load,
# so the test holds on a loaded machine of any size, two cores as well.
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  busy_pids+=($!)
done

"$backend" --retry-after 120 >"$work/backend.txt" 2>&1 &
backend_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/backend.txt" && break; sleep 0.1; done
backend_url="http://$(sed -n 's/^listening on //p' "$work/backend.txt")"
[ "$backend_url" != "http://" ] || { echo "the chat stand-in did not start"; cat "$work/backend.txt"; exit 1; }
export NIMBREL_CHAT_BACKEND_URL="$backend_url"

start_with_stored_person
start_app "$here/chat_check.js"

# The resident memory of the application and of every process it started
# (the web process among them), summed, every 200 ms; the peak in kB.
rss_kb() {
  local total=0 pid kb
  for pid in "$@"; do
    kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)"
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}
tree_pids() {
  local pid="$1" child
  echo "$pid"
  for child in $(pgrep -P "$pid" 2>/dev/null || true); do tree_pids "$child"; done
}
(
  peak=0
  while kill -0 "$app_pid" 2>/dev/null; do
    now="$(rss_kb $(tree_pids "$app_pid"))"
    [ "$now" -le "$peak" ] || { peak="$now"; echo "$peak" >"$work/peak.txt"; }
    sleep 0.2
  done
) &
sampler_pid=$!

wait_ready endless-stopped
# Stop ended the stream itself: the stand-in saw its reply's reader go.
for _ in $(seq 50); do grep -q '^stream ended endless ' "$work/backend.txt" && break; sleep 0.1; done
grep -q '^stream ended endless ' "$work/backend.txt" || { echo "Stop left the endless reply streaming"; cat "$work/backend.txt"; exit 1; }
finish_app "$artifacts/chat_cut.png"
printf '%s\n' "$json" >"$artifacts/chat.json"

expect '"endless":{"grew":true,'
expect '"stop_clicked":true,"stopped":true,"marked":true}'
# A timer of 50 ms ticks about 40 times in 2 s at rest (fewer on a loaded
# machine: the page measures its own rate at rest first). While an answer
# streams it must keep at least 40 per cent of that rate; a page drowned in
# events or in drawing one huge paragraph ticks a few times or not at all.
ticks_of() { printf '%s' "$json" | sed -n "s/.*\"$1\":{[^}]*\"ticks\":\([0-9]*\).*/\1/p"; }
idle="$(ticks_of idle)"; endless="$(ticks_of endless)"; flood="$(ticks_of flood)"; rapid="$(ticks_of rapid)"
[ "${idle:-0}" -ge 10 ] || { echo "the page's timer ticked ${idle:-0} times in 2 s at rest"; echo "$json"; exit 1; }
[ $((${endless:-0} * 10)) -ge $((idle * 4)) ] ||
  { echo "the page's timer ticked ${endless:-0} times in 2 s while an answer streamed, ${idle} at rest"; echo "$json"; exit 1; }
[ $((${flood:-0} * 10 * 2)) -ge $((idle * 3 * 4)) ] ||
  { echo "the page's timer ticked ${flood:-0} times in 3 s of a flood, ${idle} in 2 s at rest"; echo "$json"; exit 1; }
[ $((${rapid:-0} * 10)) -ge $((idle * 4)) ] ||
  { echo "the page's timer ticked ${rapid:-0} times in 2 s of a follow-up at 10,000 events a second, ${idle} at rest"; echo "$json"; exit 1; }
# Stop reached the backend at once: its reply's reader went within half a
# second of the click (a frame on a quiet machine; the driver's slack is
# for every core busy).
stop_at="$(printf '%s' "$json" | sed -n 's/.*"stop_at":\([0-9]*\).*/\1/p')"
for _ in $(seq 50); do grep -q '^stream ended rapid ' "$work/backend.txt" && break; sleep 0.1; done
ended_at="$(sed -n 's/^stream ended rapid [0-9]* \([0-9]*\)$/\1/p' "$work/backend.txt" | head -1)"
[ -n "$stop_at" ] && [ -n "$ended_at" ] || { echo "no moment of Stop or of the reply's end"; echo "$json"; cat "$work/backend.txt"; exit 1; }
echo "Stop reached the backend $((ended_at - stop_at)) ms after the click"
[ $((ended_at - stop_at)) -le 500 ] || { echo "Stop took $((ended_at - stop_at)) ms to reach the backend"; exit 1; }
expect '"rapid":{"ticks"'
printf '%s' "$json" | grep -q '"stop_at":[0-9]*,"marked":true}' || { echo "the stopped follow-up is not marked as stopped"; echo "$json"; exit 1; }
expect '"error":"The answer was too long and has been cut short.",'
expect '"streaming":false}'
length="$(printf '%s' "$json" | sed -n 's/.*"flood":{[^}]*"length":\([0-9]*\).*/\1/p')"
[ "${length:-0}" -gt 200000 ] && [ "${length:-0}" -le 262144 ] ||
  { echo "the flooded answer holds ${length:-0} characters"; echo "$json"; exit 1; }
expect '"cut":{"error":"The answer was cut short because the connection closed before it was complete. Please try again.","text":"The Moon is in Taurus today."}'
expect '"rate_limited":"Too many requests. Please wait 2 minutes and try again."'
expect '"rate_limited_date":"Too many requests. Please wait 2 minutes and try again."'

peak_kb="$(cat "$work/peak.txt" 2>/dev/null || echo 0)"
echo "peak memory of the application and its web process: $((peak_kb / 1024)) MB"
[ "$peak_kb" -gt 0 ] || { echo "no memory sample was taken"; exit 1; }
[ "$peak_kb" -le $((800 * 1024)) ] || { echo "the processes grew to $((peak_kb / 1024)) MB"; exit 1; }
echo "end-to-end: endless, flooding, cut and rate-limited answers in the window"
echo "1 passed, 0 failed"
