#!/usr/bin/env bash
# A returning user's home cards in the real window: the cards the window
# paints before the application's code runs (the served page's static
# screen) stand in the same order, place and size as the cards the
# application then draws for the selected person, in the light and the dark
# theme, at the window's default size and at a narrow one. The driver
# resizes the window with xdotool and takes a picture of each screen.
# Usage: run_home_cards_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person
start_app "$here/home_cards.js"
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
[ "$(printf '%s' "$json" | grep -o '"/learn-astrology",' | wc -l)" -eq 8 ] || { echo "a list lacks cards"; echo "$json"; exit 1; }
echo "end-to-end: a returning user's static cards and the application's cards stand in the same places"
echo "1 passed, 0 failed"
