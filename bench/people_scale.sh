#!/usr/bin/env bash
# Many people in the real window (WebKitGTK under a virtual display): with
# 10, 1,000, 10,000 and 50,000 people stored, the time from the page's start
# until the person chooser lists everyone and can be used, the memory the
# window's processes hold then (the window and its web processes, summed,
# and the window's own process; a person's share is the growth of the sum
# over the first count),
# after a person is picked in the chooser the longest wait between two
# frames and the longest the window's main loop took to answer a call, the
# time from "Edit Birth Data" until the people page shows its table and has
# read the list again, and the longest wait between two frames in each.
# Usage: bench/people_scale.sh [nimbrel executable...] [counts...]
# Several executables (two builds, say) take turns on each count, so that
# their figures come from one run on one machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps=()
counts=()
for arg in "$@"; do
  if [[ "$arg" =~ ^[0-9]+$ ]]; then counts+=("$arg"); else apps+=("$arg"); fi
done
[ ${#apps[@]} -gt 0 ] || apps=("$root/build/nimbrel")
[ ${#counts[@]} -gt 0 ] || counts=(10 1000 10000 50000)
# e2e_lib.sh starts the place service from the first build's folder.
app="${apps[0]}"
here="$root/shell/tests/e2e"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
trap stop_all EXIT
start_places
start_display

# The resident memory of a process and of every process below it, in KiB.
tree_rss() {
  local pid="$1" kb child
  kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    kb=$((kb + $(tree_rss "$child")))
  done
  echo "${kb:-0}"
}

# Each build's memory at its first count, from which the memory a person
# costs is counted.
declare -A base_kb base_n
printf '%-8s %-28s %10s %10s %10s %10s %10s %10s %10s %10s %10s\n' people build "chooser ms" "frame ms" "RSS MiB" "shell MiB" \
  "KiB/person" "pick frame" "pick held" "people ms" "frame ms"
for n in "${counts[@]}"; do
  for app in "${apps[@]}"; do
    rm -rf "$work/data"
    mkdir -p "$work/data/com.larkspan.nimbrel"
    # People in a few zones, as a real list has them; a tenth without a UTC moment.
    python3 - "$n" >"$work/data/com.larkspan.nimbrel/nimbrel.dat" <<'PY'
import json, sys
n = int(sys.argv[1])
zones = [("New York", "US", 40.71427, -74.00597, "America/New_York"), ("London", "GB", 51.50853, -0.12574, "Europe/London"),
         ("Paris", "FR", 48.85341, 2.3488, "Europe/Paris"), ("Tokyo", "JP", 35.6895, 139.69171, "Asia/Tokyo")]
people = []
for i in range(n):
    city, country, lat, lon, zone = zones[i % len(zones)]
    people.append({"id": "p%05d" % i, "name": "Person %05d" % i, "sex": ["female", "male", "event"][i % 3],
                   "date": "%d-%02d-%02d" % (1940 + i % 70, 1 + i % 12, 1 + i % 28), "time": "14:30", "timeUnknown": False,
                   "city": city, "country": country, "latitude": lat, "longitude": lon, "timezone": zone,
                   "display_timezone": zone, "favorite": i % 10 == 0, "utc_date": None if i % 10 == 5 else "1990-01-01",
                   "utc_time": "12:00", "created_at": "2025-01-01T00:00:00.000Z", "updated_at": "2025-01-01T00:00:00.000Z"})
print(json.dumps({"birth_data_records": people}))
PY
    { printf 'window.__PEOPLE__ = %d;\n' "$n"; cat "$root/bench/people_scale.js"; } >"$work/people_scale.js"
    # Each launch is a new window: the keys go to this one, not to the
    # window of the launch before, which is gone.
    keys_window=""
    start_app "$work/people_scale.js"
    # The page says when the chooser is ready; the memory is read then, and
    # F9 lets the page go on.
    wait_ready memory
    rss_kb="$(tree_rss "$app_pid")"
    own_kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status")"
    keys key F9
    finish_app
    : "${base_kb[$app]:=$rss_kb}" "${base_n[$app]:=$n}"
    printf '%s' "$json" | python3 -c '
import json, sys
n, app, rss, base, base_n, own = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
per = (rss - base) / (n - base_n) if n > base_n else float("nan")
r = json.load(sys.stdin)
if "failure" in r: sys.exit(r["failure"])
print("%-8d %-28s %10d %10d %10.0f %10.0f %10.1f %10d %10d %10d %10d" % (n, app[-28:], r["chooser_ms"], r["chooser_frame_ms"],
      rss / 1024, own / 1024, per, r["pick_frame_ms"], r["pick_held_ms"], r["people_ms"], r["people_frame_ms"]))
' "$n" "$app" "$rss_kb" "${base_kb[$app]}" "${base_n[$app]}" "$own_kb"
  done
done
