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
echo "end-to-end: a stored person's weekly report in the window, and a week that begins inside a void"
echo "2 passed, 0 failed"
