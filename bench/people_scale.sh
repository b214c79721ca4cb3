#!/usr/bin/env bash
# Many people in the real window (WebKitGTK under a virtual display): with
# 10, 1,000 and 10,000 people stored, the time from the page's start until
# the person chooser lists everyone and can be used, the time from "Edit
# Birth Data" until the people page shows its table, and the longest wait
# between two frames in each.
# Usage: bench/people_scale.sh [nimbrel executable] [counts...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
app="${1:-$root/build/nimbrel}"
shift $(($# > 0 ? 1 : 0))
if [ $# -gt 0 ]; then counts=("$@"); else counts=(10 1000 10000); fi
here="$root/shell/tests/e2e"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
trap stop_all EXIT
start_places
start_display
printf '%-8s %12s %16s %14s %18s\n' people "chooser (ms)" "chooser frame" "people (ms)" "people frame (ms)"
for n in "${counts[@]}"; do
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
  run_app "$work/people_scale.js"
  printf '%s' "$json" | python3 -c '
import json, sys
n = sys.argv[1]
r = json.load(sys.stdin)
if "failure" in r: sys.exit(r["failure"])
print("%-8s %12d %16d %14d %18d" % (n, r["chooser_ms"], r["chooser_frame_ms"], r["people_ms"], r["people_frame_ms"]))
' "$n"
done
