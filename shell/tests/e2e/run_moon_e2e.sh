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
echo "end-to-end: the Moon void-of-course month in the window, held against the ephemeris"
echo "1 passed, 0 failed"
