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

# Shown in London, the year 1800: swetest puts Mercury's stations direct at
# 1800-01-06 04:04:37 and 1800-05-01 13:16:51 UT; on London's mean-time
# clock (UT - 0:01:15) they read 4:03am and 1:15pm.
sed -i 's|"display_timezone": "America/New_York"|"display_timezone": "Europe/London"|' \
  "$work/data/com.larkspan.nimbrel/nimbrel.dat"
run_app "$here/mercury_lmt_check.js" "$artifacts/mercury_london_1800.png"
expect '"zone":"Europe/London"'
expect '"Station Direct: January 6, 1800 at 4:03am"'
expect '"Station Direct: May 1, 1800 at 1:15pm"'
echo "end-to-end: the home page's live cards, the Mercury page for 2023, and London's mean time in 1800"
echo "2 passed, 0 failed"
