#!/usr/bin/env bash
# Typing with real keys in the real window (xdotool on a virtual display):
# the planners' date bars take a whole day typed as they show it, and the birth
# form takes the date and the hour typed, with Tab between the fields or
# without it.
# Usage: run_typing_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person

# A whole day typed into each page's date bar in the order it shows,
# month, day, year: the digits alone and Enter in the daily planner, then a
# day that does not exist; with slashes while the calendar is open and Tab
# in the weekly; with dashes and the Up arrow, which moves it a day on, in
# the Moon month.
start_app "$here/dates_typed.js"
wait_ready daily
keys type 03202027
keys key Return
keys_done "$artifacts/typing_daily.png"
wait_ready daily_impossible
keys type 02302027
keys key Return
keys_done "$artifacts/typing_daily_impossible.png"
wait_ready weekly
keys type 3/20/2027
keys key Tab
keys_done "$artifacts/typing_weekly.png"
wait_ready moon
keys type 03-20-2027
keys key Up
keys_done "$artifacts/typing_moon.png"
finish_app
expect '"daily":{"value":"03/20/2027","focused":true,"disabled":false,"loaded":true,"problem":null,"calendar":false,"shown":"=== DAILY PLANNER: 2027-03-20 ==="}'
# Refused with its reason; the typed text stays and the report is the day before.
expect '"daily_impossible":{"value":"02302027","focused":true,"disabled":false,"loaded":false,"problem":"February 2027 has 28 days","calendar":false,"shown":"=== DAILY PLANNER: 2027-03-20 ==="}'
# Tab has left the field; the calendar was open while the digits came.
expect '"weekly":{"value":"03/20/2027","focused":false,"disabled":false,"loaded":true,"problem":null,"calendar":true,"shown":"=== WEEKLY PLANNER: 2027-03-20 - '
expect '"moon":{"value":"03/21/2027","focused":true,"disabled":false,"loaded":true,"problem":null,"calendar":false,"shown":"MOON VOID OF COURSE - MARCH 2027"}'

# The birth form: the name alone leaves no error of the fields ahead; the
# Gender/Type list opened says nothing while it is open, and leaving it does;
# a person typed with Tab after every field, as people do, is there again
# after a visit to another page, and one typed without Tab where a field
# moves on by itself fills the same fields. Then the stored person's minute,
# changed alone, is saved at once with the place it had.
keys_window=""
start_app "$here/birth_typed.js"
wait_ready name
keys type "Ann Typed"
keys key Tab
keys_done "$artifacts/typing_birth_name.png"
wait_ready list
keys key Tab
# Space opens the list as a pop-up window of its own, which takes the keys
# and the window's focus.
keys key space
sleep 1
DISPLAY="$display" import -window root "$artifacts/typing_birth_list_open.png" 2>/dev/null || echo "(no screenshot taken)"
keys key Escape
keys key shift+Tab
keys_done "$artifacts/typing_birth_list.png"
wait_ready tabbed
for k in Tab f Tab 1983 Tab 02 Tab 14 Tab 11 Tab 45 Tab p; do
  if [ "$k" = Tab ]; then keys key Tab; else keys type "$k"; fi
done
keys_done "$artifacts/typing_birth_tabbed.png"
wait_ready untabbed
for k in "Bo Untabbed" Tab Tab f Tab 1983 02 14 Tab 11 Tab 45 Tab p; do
  if [ "$k" = Tab ]; then keys key Tab; else keys type "$k"; fi
done
keys_done "$artifacts/typing_birth_untabbed.png"
wait_ready half_day
keys type 1990122
keys_done "$artifacts/typing_birth_half_day.png"
wait_ready half_day_more
keys type 1
keys_done "$artifacts/typing_birth_half_day_more.png"
wait_ready minute
keys type 45
keys_done "$artifacts/typing_birth_minute.png"
finish_app
expect '"after_name":{"summary":[],"under":[]}'
expect '"tabbed":["Ann Typed","female","1983","02","14","11","45","PM"]'
expect '"list":{"opened":true,"fix_while_open":false,"active_while_open":true}'
expect '"after_list":{"summary":["Sex: Gender/Type is required"],"under":["Gender/Type is required"]}'
expect '"draft":["Ann Typed","female","1983","02","14","11","45","PM"]'
expect '"cleared":["","","","","","","","AM"]'
expect '"untabbed":["Bo Untabbed","female","1983","02","14","11","45","PM"]'
# The city and the country are not reached: nothing is said of them.
expect '"after_all":{"summary":[],"under":[]}'
# The "2" came back as typed, not as "02" that takes no more digits.
expect '"half_day":{"fields":["1990","12","21"],"typed":"You typed: Dec 21, 1990"}'
# New York at 2:45 PM on 15 May 1990 is 18:45 UT (EDT); the place is the record's own.
expect '"minute":{"value":"45","update":"enabled","said":"Success! Birth data has been updated."'
expect '"stored":{"time":"14:45","latitude":40.7128,"timezone":"America/New_York","utc_date":"1990-05-15","utc_time":"18:45'
echo "end-to-end: dates and times typed with real keys in the planners and the birth form"
echo "1 passed, 0 failed"
