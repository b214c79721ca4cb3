#!/usr/bin/env bash
# The quarterly and travel planners in the real window for a stored person
# (New York): both reports for the current month, computed by the bundled
# engine.
# Usage: run_planners_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artifacts"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
trap stop_all EXIT

mkdir -p "$work/data/com.larkspan.nimbrel"
sed -n '/^{$/,/^}$/p' "$here/run_home_e2e.sh" >"$work/data/com.larkspan.nimbrel/nimbrel.dat"

start_places
start_display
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
expect '"t_failed":false'
# A month holds a New and a Full Moon in each of its three months, and the
# Moon is void of course a dozen times a month.
phases="$(printf '%s' "$json" | sed -n 's/.*"q_phases":\([0-9]*\).*/\1/p')"
[ "${phases:-0}" -ge 5 ] || { echo "the quarter lists $phases lunations"; echo "$json"; exit 1; }
voc="$(printf '%s' "$json" | sed -n 's/.*"t_voc":\([0-9]*\).*/\1/p')"
[ "${voc:-0}" -ge 10 ] || { echo "the month lists $voc void-of-course periods"; echo "$json"; exit 1; }
order="$(printf '%s' "$json" | sed -n 's/.*"t_sections":\[\([^]]*\)\].*/\1/p')"
prev=-1
for at in ${order//,/ }; do
  [ "$at" -gt "$prev" ] || { echo "travel sections out of order or missing: $order"; echo "$json"; exit 1; }
  prev="$at"
done
echo "end-to-end: a stored person's quarterly and travel reports in the window"
echo "1 passed, 0 failed"
