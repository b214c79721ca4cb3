# Shared by the end-to-end drivers: the place-service stand-in, a virtual
# display and runs of the application with a script in its page.
# Needs: $app (the nimbrel executable) and $work (a scratch folder, which
# begin_run makes).
e2e_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# begin_run <artifact folder>: makes the artifact folder and the scratch
# folder $work, and stops everything the run started when the script exits.
begin_run() {
  mkdir -p "$1"
  work="$(mktemp -d)"
  trap stop_all EXIT
}

# start_with_stored_person: the data folder holding the home test's stored
# person (Ann Harbor, New York), the place service and the display. Needs
# $here too.
start_with_stored_person() {
  mkdir -p "$work/data/com.larkspan.nimbrel"
  sed -n '/^{$/,/^}$/p' "$here/run_home_e2e.sh" >"$work/data/com.larkspan.nimbrel/nimbrel.dat"
  start_places
  start_display
}

# start_places [stand-in options]: "--delay <ms>" makes every look-up slow.
start_places() {
  local build
  build="$(dirname "$app")"
  "$build/nimbrel-geonames" --data "$build/resources/atlas/cities.tsv" --port 0 "$@" >"$work/places.txt" 2>/dev/null &
  places_pid=$!
  for _ in $(seq 100); do grep -q '^listening on ' "$work/places.txt" && break; sleep 0.1; done
  places_url="$(sed -n 's/^listening on //p' "$work/places.txt")"
  [ -n "$places_url" ] || { echo "the place service stand-in did not start"; exit 1; }
}

. "$e2e_lib_dir/../../../scripts/virtual_display.sh"

start_display() {
  start_virtual_display "$work/display.txt" || exit 1
}

stop_all() {
  kill "${xvfb_pid:-}" "${app_pid:-}" "${places_pid:-}" 2>/dev/null || true
  keys_window=""
  rm -rf "$work"
}

# run_app <script.js> [screenshot.png]: starts the application with its data
# under $work/data, waits for the page's report and leaves it in $json.
run_app() {
  start_app "$1"
  finish_app "${2:-}"
}

# start_app <script.js>: starts the application with the script in its page
# and returns at once; finish_app waits for the page's report.
start_app() {
  local script="$1"
  # The page gets the shared helpers and the script as one text.
  cat "$e2e_lib_dir/page_helpers.js" "$script" >"$work/page_script.js"
  NIMBREL_GEONAMES_URL="$places_url" XDG_DATA_HOME="$work/data" DISPLAY="$display" NIMBREL_E2E_SCRIPT="$work/page_script.js" \
    NIMBREL_WEB_CONSOLE=1 "$app" >"$work/out.txt" 2>"$work/err.txt" &
  app_pid=$!
}

# finish_app [screenshot.png]
finish_app() {
  local shot="${1:-}" result=""
  # A loaded two-core machine can take a while to start the window.
  for _ in $(seq 900); do
    result="$(grep -m1 '^E2E-RESULT ' "$work/out.txt" 2>/dev/null || true)"
    [ -n "$result" ] && break
    sleep 0.1
  done
  if [ -z "$result" ]; then
    echo "the page reported nothing"; cat "$work/out.txt" "$work/err.txt"; exit 1
  fi
  # The window may not have painted the last change yet.
  if [ -n "$shot" ]; then sleep 0.7; DISPLAY="$display" import -window root "$shot" 2>/dev/null || echo "(no screenshot taken)"; fi
  wait "$app_pid" || true
  app_pid=""
  json="${result#E2E-RESULT }"
  [ -z "${NIMBREL_E2E_SHOW:-}" ] || printf '%s\n' "$json"
}

# Real keys, for the typing tests. The page says on its console that it is
# ready for the keys of a step (page_helpers.js: readyFor); the driver then
# types them with xdotool and ends the step with F9 (keysDone).

# wait_ready <step>
wait_ready() {
  local step="$1"
  for _ in $(seq 900); do
    grep -qx "E2E-READY $step" "$work/out.txt" 2>/dev/null && return 0
    if grep -q '^E2E-RESULT ' "$work/out.txt" 2>/dev/null; then
      echo "the page ended before the step $step"; grep '^E2E-RESULT ' "$work/out.txt"; exit 1
    fi
    sleep 0.1
  done
  echo "the page was never ready for the step $step"; cat "$work/out.txt" "$work/err.txt"; exit 1
}

# keys <xdotool arguments...>: e.g. keys type 1983, keys key Tab. The keys go
# to the window holding the input focus, which the first call gives to the
# application's window (a virtual display has no window manager to do it).
keys() {
  if [ -z "${keys_window:-}" ]; then
    keys_window="$(DISPLAY="$display" xdotool search --sync --onlyvisible --pid "$app_pid" | head -1)"
    DISPLAY="$display" xdotool windowfocus --sync "$keys_window"
  fi
  case "$1" in
    type) shift; DISPLAY="$display" xdotool type --delay 120 "$@" ;;
    *) DISPLAY="$display" xdotool "$@" ;;
  esac
  # Lets the page act on each key (a load, a move of the focus) as a user's pause would.
  sleep 0.3
}

# keys_done [screenshot.png]: ends a step, after a picture of the window.
keys_done() {
  sleep 0.5
  [ -z "${1:-}" ] || DISPLAY="$display" import -window root "$1" 2>/dev/null || echo "(no screenshot taken)"
  keys key F9
}

expect() {
  if ! printf '%s' "$json" | grep -qF -- "$1"; then
    echo "missing from the page's report: $1"; echo "$json"; exit 1
  fi
}

# The number the page reported under KEY is at least MIN; WHAT names it in
# the failure ("the sky lists N aspects").
expect_at_least() {
  local key="$1" min="$2" what="$3" n
  n="$(printf '%s' "$json" | sed -n "s/.*\"$key\":\([0-9]*\).*/\1/p")"
  [ "${n:-0}" -ge "$min" ] || { printf "$what\n" "${n:-0}"; echo "$json"; exit 1; }
}

# The positions the page reported under KEY (a list of numbers) rise: every
# section is there, in order. WHAT names the sections in the failure.
expect_in_order() {
  local key="$1" what="$2" order prev=-1 at
  order="$(printf '%s' "$json" | sed -n "s/.*\"$key\":\[\([^]]*\)\].*/\1/p")"
  for at in ${order//,/ }; do
    [ "$at" -gt "$prev" ] || { echo "$what out of order or missing: $order"; echo "$json"; exit 1; }
    prev="$at"
  done
}
