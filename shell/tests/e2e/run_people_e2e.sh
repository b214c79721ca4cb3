#!/usr/bin/env bash
# The people flow in the real window: enter a person whose city has several
# matches, pick one, save; restart the application on the same data and find
# the person with the right place, zone and UTC moment.
# Usage: run_people_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_places
start_display
run_app "$here/people_enter.js" "$artifacts/people_entered.png"
expect '"title":"Enter Birth Data | Nimbrel"'
expect '"saved":"saved"'
# The place service's atlas knows the region's code only ("IL"), which is no name to show.
expect '"pick_name":"Springfield, United States"'
expect '39°48'"'"'N 89°39'"'"'W'
expect 'America/Chicago'

run_app "$here/people_check.js" "$artifacts/people_restarted.png"
expect '"entry":"Ada Springfield ('
expect '"view":"Personality | Nimbrel"'
# Springfield, IL at 19:30 UT, cast for the place to the second of arc
# (89:38:37W 39:48:06N): the Swiss Ephemeris gives Placidus angles
# 193.3377 (13Lib20) and 105.3672 (15Can22) there; to the nearest minute
# of arc they would be 13Lib19 and 15Can21.
expect '"ascendant":"Ascendant: 13° 20'"'"' Libra"'
expect '"midheaven":"Midheaven: 15° 22'"'"' Cancer"'
expect '"record":{"city":"Springfield","country":"US","latitude":39.80172,"longitude":-89.64371,"timezone":"America/Chicago","date":"1990-06-15","time":"14:30","utc_date":"1990-06-15","utc_time":"19:30'
echo "end-to-end: a person entered, picked among places and found again after a restart"
echo "1 passed, 0 failed"
