#!/usr/bin/env bash
# The quarterly and travel planners in the real window for a stored person
# (New York): both reports for the current month, computed by the bundled
# engine.
# Usage: run_planners_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person
run_app "$here/planners_check.js" "$artifacts/travel_planner.png"
first="$(date +%Y-%m-01)"
last="$(date -d "$first + 3 months - 1 day" +%F)"
expect '"q_title":"Quarterly Planner | Nimbrel"'
expect "\"q_heading\":[\"$first\",\"$last\"]"
expect '"q_person":"Ann Harbor"'
expect '"q_months":3'
expect '"q_houses":3'
expect '"q_failed":false'
expect '"t_title":"Travel Planner | Nimbrel"'
expect '"t_mercury":true'
expect "\"t_heading\":[\"$first\",\"$(date -d "$first + 1 month - 1 day" +%F)\"]"
expect '"t_zone":"America/New_York"'
expect '"t_failed":false'
# A month holds a New and a Full Moon in each of its three months, and the
# Moon is void of course a dozen times a month.
expect_at_least q_phases 5 "the quarter lists %s lunations"
expect_at_least t_voc 10 "the month lists %s void-of-course periods"
expect_in_order t_sections "travel sections"
echo "end-to-end: a stored person's quarterly and travel reports in the window"
echo "1 passed, 0 failed"
