#!/usr/bin/env bash
# The weekly planner in the real window for a stored person (New York): the
# report for the week from today, computed by the bundled engine.
# Usage: run_weekly_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person
run_app "$here/weekly_check.js" "$artifacts/weekly_planner.png"
# The page opens on the machine's own date, whatever zone the report is shown in.
today="$(date +%F)"
last="$(date -d "$today + 6 days" +%F)"
expect '"title":"Weekly Planner | Nimbrel"'
expect "\"heading\":[\"$today\",\"$last\"]"
expect '"person":"Ann Harbor"'
expect '"zone":"America/New_York"'
expect '"failed":false'
# The Moon changes sign every two to three days: a week holds at least two.
expect_at_least sign_changes 2 "the week lists %s Moon sign changes"

# The same person shown in London, the week of 15 August 2026: the Moon is
# void from its square to Uranus on Thu 13 August until it enters Libra on
# Sat 15 August (the Swiss Ephemeris: 19:23 and 14:19:44 UT), so the week
# begins inside a void that started two days before it.
sed -i 's|"display_timezone": "America/New_York"|"display_timezone": "Europe/London"|' \
  "$work/data/com.larkspan.nimbrel/nimbrel.dat"
run_app "$here/weekly_void_check.js" "$artifacts/weekly_planner_london_2026-08-15.png"
expect '"heading":["2026-08-15","2026-08-21"]'
expect '"zone":"Europe/London"'
expect '"failed":false'
expect '"voids":["Thu Aug 13 8:23pm - Sat Aug 15 3:19pm (Duration: 42:56)",'
expect '"sign_changes":["Sat Aug 15 3:19pm: Moon enters Libra",'

# A person born in Adelaide whose birth time is unknown: the noon chart's
# Moon may stand 7° from the real one, so no transit names it and the note
# says why; the same person with the time known has transits to it.
cat >"$work/data/com.larkspan.nimbrel/nimbrel.dat" <<'JSON'
{
  "birth_data_records": [
    {
      "id": "ada", "name": "Ada Lane", "sex": "female", "date": "1988-09-10", "time": "12:00",
      "timeUnknown": true, "city": "Adelaide", "country": "AU", "latitude": -34.92866, "longitude": 138.59863,
      "timezone": "Australia/Adelaide", "display_timezone": "Australia/Adelaide", "utc_date": "1988-09-10",
      "utc_time": "02:30", "favorite": false, "created_at": "2025-01-01T00:00:00.000Z",
      "updated_at": "2025-01-01T00:00:00.000Z"
    }
  ],
  "birth_data_settings": { "selectedBirthDataId": "ada" }
}
JSON
run_app "$here/weekly_untimed_check.js" "$artifacts/weekly_planner_time_unknown.png"
expect '"heading":["2027-03-01","2027-03-07"]'
expect '"birth_time":"Unknown"'
expect '"note":true'
expect '"moon_lines":0'
expect '"ranks_in_order":true'
expect '"failed":false'
sed -i 's|"timeUnknown": true|"timeUnknown": false|' "$work/data/com.larkspan.nimbrel/nimbrel.dat"
run_app "$here/weekly_untimed_check.js" "$artifacts/weekly_planner_time_known.png"
expect '"birth_time":"Known"'
expect '"note":false'
expect_at_least moon_lines 1 "with the time known the week lists %s transits to the natal Moon"
expect '"ranks_in_order":true'
echo "end-to-end: a stored person's weekly report in the window, a week that begins inside a void, and a person of unknown birth time"
echo "3 passed, 0 failed"
