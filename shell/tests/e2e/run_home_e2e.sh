#!/usr/bin/env bash
# The home page in the real window for a stored person (New York): the
# cards with the Moon and Mercury status computed by the bundled engine,
# and the Mercury page for 2023, whose periods the Swiss Ephemeris gives as
# 29 Dec 2022 - 18 Jan 2023, 21 Apr - 15 May (14 May in New York),
# 23 Aug - 15 Sep and 13 Dec 2023 - 2 Jan 2024 (1 Jan in New York).
# Usage: run_home_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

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
    }
  ],
  "birth_data_settings": { "selectedBirthDataId": "ann" }
}
JSON

start_places
start_display
run_app "$here/home_check.js" "$artifacts/home_mercury_2023.png"
expect '"cards":17'
expect '"person":"Ann Harbor ('
expect '"page":"Mercury Retro Planner | Nimbrel"'
expect '"y2023":{"heading":true,"zone":true,"first":true,"began":true,"spring":true,"last":true,"continues":true}'
for card in moon mercury; do
  status="$(printf '%s' "$json" | sed -n "s/.*\"$card\":\"\\([^\"]*\\)\".*/\\1/p")"
  case "$status" in
    ""|"no status"|*unavailable*) echo "the $card card shows no live status: $status"; echo "$json"; exit 1 ;;
  esac
done
echo "end-to-end: the home page's live cards and the Mercury page for 2023"
echo "1 passed, 0 failed"
