#!/usr/bin/env bash
# Three stored people's natal reports in the real window: the aspects the
# engine names after the Nadir are shown as aspects to the Midheaven, a
# birth on a Sunday (UT) lists its bodies without the chart's date line, and
# a birth at Alert names the house system its cusps were cast in.
# Usage: run_natal_e2e.sh <nimbrel executable> <artifact folder>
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
      "id": "iara", "name": "Iara Costa", "sex": "female", "date": "1969-07-20", "time": "23:45",
      "timeUnknown": false, "city": "Recife", "country": "BR", "latitude": -8.05389, "longitude": -34.88111,
      "timezone": "America/Recife", "display_timezone": "America/Recife", "utc_date": "1969-07-21",
      "utc_time": "02:45", "favorite": false, "created_at": "2025-01-01T00:00:00.000Z",
      "updated_at": "2025-01-01T00:00:00.000Z"
    },
    {
      "id": "noah", "name": "Noah Sunday", "sex": "male", "date": "1983-02-13", "time": "21:10",
      "timeUnknown": false, "city": "London", "country": "GB", "latitude": 51.5, "longitude": -0.1167,
      "timezone": "Europe/London", "display_timezone": "Europe/London", "utc_date": "1983-02-13",
      "utc_time": "21:10", "favorite": false, "created_at": "2025-01-01T00:00:00.000Z",
      "updated_at": "2025-01-01T00:00:00.000Z"
    },
    {
      "id": "alert", "name": "Aput Alert", "sex": "female", "date": "1990-06-15", "time": "12:00",
      "timeUnknown": false, "city": "Alert", "country": "CA", "latitude": 82.5, "longitude": -62.35,
      "timezone": "America/Toronto", "display_timezone": "America/Toronto", "utc_date": "1990-06-15",
      "utc_time": "16:00", "favorite": false, "created_at": "2025-01-01T00:00:00.000Z",
      "updated_at": "2025-01-01T00:00:00.000Z"
    }
  ],
  "birth_data_settings": { "selectedBirthDataId": "iara" }
}
JSON
start_places
start_display
run_app "$here/natal_check.js" "$artifacts/natal_reports.png"
expect '"view":"Personality | Nimbrel"'
# Recife at 02:45 UT, 34W53 8S03: swetest gives the Sun 175°23' and Mars
# 59°57' from the Midheaven (302.78), an opposition and a sextile.
expect '"sun_mc":"Sun Opposition Midheaven (orb -4°36'"'"', power '
expect '"mars_mc":"Mars Sextile Midheaven (orb -0°02'"'"', power '
expect '"recife_nadir":false'
# 13 February 1983 21:10 UT: the Sun at 24°35' Aquarius (swetest).
expect '"first_body":"Sun: 24° 35'"'"' Aquarius"'
expect '"stray":false'
# At 82°30'N Placidus has no cusps; the chart is cast in Porphyry houses
# and the report says so.
expect '"alert_houses":"House Cusps: (House System: Porphyry (Placidus is undefined at this latitude))"'
echo "end-to-end: the natal reports keep the angles' aspects, list no date line and name the house system used"
echo "1 passed, 0 failed"
