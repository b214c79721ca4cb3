#!/usr/bin/env bash
# Typing cost in the real window (WebKitGTK under a virtual display), with
# real keys (X key events, as a keyboard's): the time from a key to the
# first change it makes on the screen, for the weekly planner's chat box and
# focus-item field beside a week's report, and for the least WebKitGTK
# window's one text box (bench/least_webview.c), measured the same way in
# the same run. For each: a letter typed, a whole line emptied (Control+A,
# Backspace), and the first letter typed after that. Medians. bench/typing.mjs
# measures the pages in chromium.
# Usage: bench/window_typing.sh [nimbrel executable...]   (default: build/nimbrel)
#   Several builds are measured in turns, the least window before each
#   round, so that the machine's load falls on them alike. KEYS, EMPTIES:
#   counts; ROUNDS (1): rounds of the least window and every build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -gt 0 ] || set -- "$root/build/nimbrel"
builds=("$@")
rounds="${ROUNDS:-1}"
# The place-service stand-in comes from the first build.
app="${builds[0]}"
keys_n="${KEYS:-40}"
empties_n="${EMPTIES:-7}"
here="$root/shell/tests/e2e"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
least_pid=""
trap 'kill "${least_pid:-}" 2>/dev/null || true; stop_all' EXIT

cc -O2 -o "$work/key_frame" "$root/bench/key_frame.c" -lX11 -lXtst
# shellcheck disable=SC2046
cc -O2 -o "$work/least_webview" "$root/bench/least_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
# A blinking caret would change the box with no key: both windows get it steady.
mkdir -p "$work/config/gtk-3.0"
printf '[Settings]\ngtk-cursor-blink = false\n' >"$work/config/gtk-3.0/settings.ini"
export XDG_CONFIG_HOME="$work/config"

start_with_stored_person

# focus_window <pid>: gives the program's window the keyboard (no window
# manager runs on the virtual display).
focus_window() {
  local w=""
  for _ in $(seq 100); do
    w="$(DISPLAY="$display" xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 || true)"
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "no window of process $1"; exit 1; }
  DISPLAY="$display" xdotool windowfocus --sync "$w"
}

# time_keys <name> X Y W H: the three medians of the box, named.
time_keys() {
  local name="$1"; shift
  DISPLAY="$display" "$work/key_frame" "$@" "$keys_n" "$empties_n" >"$work/keys.txt" 2>"$work/keys_err.txt" ||
    { echo "$name:"; cat "$work/keys.txt" "$work/keys_err.txt"; exit 1; }
  awk -v p="$name, " '{ print p $0 }' "$work/keys.txt"
  [ -z "${SHOW_ALL:-}" ] || awk -v p="$name, every " '{ print p $0 }' "$work/keys_err.txt"
}

# wait_box <step>: the place the page gave for the step's field.
wait_box() {
  for _ in $(seq 1200); do
    line="$(grep -m1 "^E2E-READY $1 " "$work/out.txt" 2>/dev/null || true)"
    [ -n "$line" ] && { echo "${line#E2E-READY $1 }"; return 0; }
    sleep 0.1
  done
  echo "the page never got to $1" >&2; cat "$work/out.txt" "$work/err.txt" >&2; exit 1
}

# time_least: the least window's box, where least_webview.c puts it.
time_least() {
  DISPLAY="$display" "$work/least_webview" typing &
  least_pid=$!
  focus_window "$least_pid"
  sleep 2
  time_keys "least window" 40 100 320 36
  kill "$least_pid"; wait "$least_pid" 2>/dev/null || true; least_pid=""
}

# time_app <label>: the build in $app, its chat box and then its focus-item field.
time_app() {
  start_app "$root/bench/window_typing.js"
  box="$(wait_box chat)"
  focus_window "$app_pid"
  # shellcheck disable=SC2086
  time_keys "$1chat box" $box
  DISPLAY="$display" xdotool key F9
  box="$(wait_box focus)"
  # shellcheck disable=SC2086
  time_keys "$1focus-item field" $box
  DISPLAY="$display" xdotool key F9
  finish_app
  printf '%s' "$json" | python3 -c '
import json, sys
r = json.load(sys.stdin)
if "failure" in r: sys.exit(r["failure"])
'
}

for round in $(seq "$rounds"); do
  [ "$rounds" -eq 1 ] || echo "round $round"
  time_least
  for app in "${builds[@]}"; do
    label=""
    [ "${#builds[@]}" -eq 1 ] || label="$app: "
    time_app "$label"
  done
done
