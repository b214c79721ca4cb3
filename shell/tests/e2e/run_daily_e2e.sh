#!/usr/bin/env bash
# The daily planner in the real window for a stored person (New York): the
# report for today, computed by the bundled engine.
# Usage: run_daily_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person
run_app "$here/daily_check.js" "$artifacts/daily_planner.png"
today="$(date +%F)"
expect '"title":"Daily Planner | Nimbrel"'
expect "\"heading\":\"$today\""
expect '"person":"Ann Harbor"'
expect '"birth_time":"Known"'
expect '"zone":"America/New_York"'
expect '"houses":10'
expect '"failed":false'
# Every section is there, in order.
expect_in_order sections "sections"

# Shown in Pacific/Apia, whose clocks went from the end of 29 December 2011
# straight to 31 December: the skipped date is refused in the zone's words.
sed -i 's|"display_timezone": "America/New_York"|"display_timezone": "Pacific/Apia"|' \
  "$work/data/com.larkspan.nimbrel/nimbrel.dat"
run_app "$here/daily_skipped_check.js" "$artifacts/daily_planner_apia_2011-12-30.png"
expect '"refusal":"2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 straight to 2011-12-31."'
expect '"report_shown":false'
expect '"next_day":"2011-12-31"'
expect '"zone":"Pacific/Apia"'
echo "end-to-end: a stored person's daily report in the window, and a date the display zone skipped"
echo "2 passed, 0 failed"
