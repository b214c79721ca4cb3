#!/usr/bin/env bash
# The weekly planner in the real window for a stored person (New York): the
# report for the week from today, computed by the bundled engine.
# Usage: run_weekly_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artifacts"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
trap stop_all EXIT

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
echo "end-to-end: a stored person's weekly report in the window"
echo "1 passed, 0 failed"
