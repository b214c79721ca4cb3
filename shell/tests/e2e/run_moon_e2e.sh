#!/usr/bin/env bash
# The Moon void-of-course month in the real window for a stored person (New
# York), March 2027. The periods below were computed from the Swiss
# Ephemeris alone (the Moon's last major aspect to the Sun or a planet before
# each sign change, times truncated to the minute), not from our engine.
# Usage: run_moon_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person
run_app "$here/moon_check.js" "$artifacts/moon_voc_march_2027.png"
expect '"zone":"America/New_York"'
want='"periods":["VOC: 11:19 AM - 5:35 PM (6h 16m)","VOC: 8:37 PM (Mar 2) - 6:31 AM (Mar 4) (33h 54m)",'
want+='"VOC: 9:00 AM - 6:25 PM (9h 25m)","VOC: 4:29 AM (Mar 8) - 4:02 AM (Mar 9) (23h 33m)",'
want+='"VOC: 12:06 AM - 11:16 AM (11h 10m)","VOC: 8:32 AM - 4:30 PM (7h 58m)","VOC: 4:52 PM - 9:10 PM (4h 18m)",'
want+='"VOC: 6:51 PM - 11:40 PM (4h 49m)","VOC: 12:16 PM (Mar 19) - 1:36 AM (Mar 20) (13h 20m)",'
want+='"VOC: 5:33 AM (Mar 20) - 4:01 AM (Mar 22) (46h 28m)","VOC: 3:58 AM - 8:18 AM (4h 20m)",'
want+='"VOC: 11:04 PM (Mar 25) - 3:43 PM (Mar 26) (16h 39m)","VOC: 8:39 AM (Mar 28) - 2:33 AM (Mar 29) (17h 54m)",'
want+='"VOC: 12:12 PM (Mar 30) - 3:19 PM (Mar 31) (27h 7m)"]'
expect "$want"

# Troll, October 2040: +2 until the 28th, +0 after, so the month as lived
# there ends two hours after the run in the first offset does. The Moon is
# sextile Mars at 22:00 UT on the 31st and enters Libra at 12:37 UT on 1
# November (Swiss Ephemeris): that last void is in the month.
sed -i 's#"display_timezone": "America/New_York"#"display_timezone": "Antarctica/Troll"#' \
  "$work/data/com.larkspan.nimbrel/nimbrel.dat"
{
  echo "globalThis.moonTarget = { date: '2040-10-01', title: 'OCTOBER 2040', zone: 'Antarctica/Troll' };"
  cat "$here/moon_check.js"
} >"$work/moon_troll.js"
run_app "$work/moon_troll.js" "$artifacts/moon_voc_troll_october_2040.png"
expect '"zone":"Antarctica/Troll"'
expect '"VOC: 10:00 PM (Oct 31) - 12:37 PM (Nov 1) (14h 37m)"]'
echo "end-to-end: the Moon void-of-course month in the window, held against the ephemeris"
echo "2 passed, 0 failed"
