#!/usr/bin/env bash
# A returning user's home cards in the real window: the cards the window
# paints before the application's code runs (the served page's static
# screen) stand in the same order, place and size as the cards the
# application then draws for the selected person, in the light and the dark
# theme, at the window's default size and at a narrow one. The driver
# resizes the window with xdotool and takes a picture of each screen.
# The application's clock is held (libfaketime, running on from there) at
# 12:00 UTC on 6 March 2026, inside a void of the Moon (its square to
# Jupiter at 23:30 UTC on the 5th to its entry into Scorpio at 04:10 UTC on
# the 7th, per the Swiss Ephemeris' swetest) and inside Mercury's
# retrograde (26 February to 20 March): both live cards are wide, and every
# other card must still stand where the static screen put it.
# Usage: run_home_cards_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person
LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 FAKETIME='@2026-03-06 12:00:00' \
  FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC start_app "$here/home_cards.js"
for size in default narrow; do
  if [ "$size" = narrow ]; then
    wait_ready narrow
    keys windowsize "$keys_window" 1280 800
    keys_done
  fi
  for theme in light dark; do
    for screen in static live; do
      wait_ready "${size}_${theme}_${screen}"
      keys_done "$artifacts/home_cards_${size}_${theme}_${screen}.png"
    done
  done
done
finish_app
expect '"marks":"cards help"'
# Every pair of lists the same, and each of the eight holds all seventeen cards.
[ "$(printf '%s' "$json" | grep -o '"same":true' | wc -l)" -eq 4 ] || {
  echo "the static cards and the application's cards differ:"; echo "$json"; exit 1
}
expect '"status":["Moon is currently Void of Course. Ends in '
expect '","Mercury is currently retrograde until March 20, 2026."]'
[ "$(printf '%s' "$json" | grep -o '"widened":\["wide","wide"\]' | wc -l)" -eq 4 ] || {
  echo "the live cards did not widen over their room:"; echo "$json"; exit 1
}
[ "$(printf '%s' "$json" | grep -o '"/learn-astrology",' | wc -l)" -eq 8 ] || { echo "a list lacks cards"; echo "$json"; exit 1; }
echo "end-to-end: a returning user's static cards and the application's cards stand in the same places, the live ones widened over their room"
echo "1 passed, 0 failed"
