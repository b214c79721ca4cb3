#!/usr/bin/env bash
# A day's moves through the navigation bar in the real window, with real
# keys (xdotool on a virtual display): nav_walk.js goes from every view to
# every other view, each ordered pair once, and after every step holds the
# window to the view it reached (title, help banner, chat greeting or hint,
# data pane with its report, no page error). The page puts the focus on a
# control and asks for the keys of one step; this script presses them.
# Usage: run_nav_walk_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

# Two people, so that the chooser always has another one to pick.
mkdir -p "$work/data/com.larkspan.nimbrel"
cat >"$work/data/com.larkspan.nimbrel/nimbrel.dat" <<'JSON'
{
  "birth_data_records": [
    {
      "id": "ann", "name": "Ann Harbor", "sex": "female", "date": "1990-05-15", "time": "14:30",
      "timeUnknown": false, "city": "New York", "country": "US", "latitude": 40.7128, "longitude": -74.006,
      "timezone": "America/New_York", "display_timezone": "America/New_York", "utc_date": "1990-05-15",
      "utc_time": "18:30", "favorite": false, "created_at": "2025-01-01T00:00:00.000Z",
      "updated_at": "2025-01-01T00:00:00.000Z"
    },
    {
      "id": "bo", "name": "Bo Second", "sex": "male", "date": "1984-11-02", "time": "06:15",
      "timeUnknown": false, "city": "Chicago", "country": "US", "latitude": 41.8781, "longitude": -87.6298,
      "timezone": "America/Chicago", "display_timezone": "America/Chicago", "utc_date": "1984-11-02",
      "utc_time": "12:15", "favorite": false, "created_at": "2025-01-01T00:00:00.000Z",
      "updated_at": "2025-01-01T00:00:00.000Z"
    }
  ],
  "birth_data_settings": { "selectedBirthDataId": "ann" }
}
JSON
start_places
start_display
start_app "$here/nav_walk.js"

x() { DISPLAY="$display" xdotool "$@"; }
main_window=""
# The window holding the input focus, or nothing while none does.
focused() { x getwindowfocus 2>/dev/null || true; }
# Waits until the application shows $1 windows (the main one, and a list's
# pop-up while it is open); 10 s at most.
windows_become() {
  for _ in $(seq 400); do
    [ "$(x search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l)" = "$1" ] && return 0
    sleep 0.025
  done
  return 1
}
log="$artifacts/nav_walk_keys.txt"
: >"$log"

# The steps, in order, until the page reports.
done_steps=0
while :; do
  # A step waits up to 90 s for a view and 90 s for a control to be enabled.
  line=""; deadline=$((SECONDS + 200))
  while [ "$SECONDS" -lt "$deadline" ]; do
    line="$(grep '^E2E-READY ' "$work/out.txt" 2>/dev/null | sed -n "$((done_steps + 1))p" || true)"
    [ -n "$line" ] && break
    grep -q '^E2E-RESULT ' "$work/out.txt" 2>/dev/null && break
    if grep -q "The page's web process ended" "$work/err.txt" 2>/dev/null; then
      cp "$work/err.txt" "$artifacts/nav_walk_log.txt"
      echo "the web process ended at $(grep -o 'nav walk: step .*' "$work/err.txt" | tail -1)"; exit 1
    fi
    sleep 0.025
  done
  [ -n "$line" ] || break
  set -- ${line#E2E-READY }
  n="$1"; kind="$2"; shift 2
  [ "$n" = $((done_steps + 1)) ] || { echo "the page asked for step $n after step $done_steps"; exit 1; }
  [ -n "$main_window" ] || main_window="$(x search --sync --onlyvisible --pid "$app_pid" | head -1)"
  [ "$(focused)" = "$main_window" ] || x windowfocus --sync "$main_window"
  echo "$(date +%T.%N | cut -c1-12) $n $kind $*" >>"$log"
  case "$kind" in
    select)
      # Space opens the list as a pop-up window of its own, which takes the
      # keys once it is up; the arrows move from the entry shown, Enter
      # chooses and closes it.
      moves="$1"; arrow=Down
      [ "$moves" -ge 0 ] || { arrow=Up; moves=$((-moves)); }
      x key space
      if windows_become 2; then
        set --
        for _ in $(seq "$moves"); do set -- "$@" "$arrow"; done
        x key --delay 12 "$@" Return
        windows_become 1 || echo "step $n: the list stayed open" | tee -a "$log"
      else
        echo "step $n: the list did not open" | tee -a "$log"
      fi
      ;;
    press) x key --delay 12 "$@" ;;
    *) echo "unknown step: $line"; exit 1 ;;
  esac
  done_steps="$n"
done

finish_app "$artifacts/nav_walk_end.png"
printf '%s\n' "$json" >"$artifacts/nav_walk.json"
expect '"failure":null'
# 18 places (the seventeen routes and the chooser): 18 x 17 ordered pairs.
expect '"pairs":306,'
echo "$(printf '%s' "$json" | sed -n 's/.*"steps":\([0-9]*\).*"seconds":\([0-9]*\).*/\1 steps in \2 s/p')"
echo "end-to-end: every view to every other view through the navigation bar, with real keys"
echo "1 passed, 0 failed"
