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
echo "end-to-end: a stored person's daily report in the window"
echo "1 passed, 0 failed"
