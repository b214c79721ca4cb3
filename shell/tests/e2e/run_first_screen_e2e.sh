#!/usr/bin/env bash
# A returning user's first screen in the real window, read off the display
# as bench/first_frame.c reads it: with a person stored, the home cards are
# on the screen before the application's code has drawn anything (its own
# navigation bar, with the person's name, comes later), so no blank page
# shows between the window's first frame and the cards, and the cards stay
# on the screen when the application takes over from the page's static copy.
# Usage: run_first_screen_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
mkdir -p "$artifacts"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
trap stop_all EXIT

start_with_stored_person
"${CC:-cc}" -O2 -o "$work/first_frame" "$root/bench/first_frame.c" -lX11
# The first card's left border (#8b5cf6) in the 1440x900 window, and the
# gold border of the settings button at the right of the application's
# navigation bar, which the page's static frame does not have.
card=(297 180 8b5cf6)
marker=(-m 1340 25 c9a456)
XDG_DATA_HOME="$work/data" DISPLAY="$display" "$work/first_frame" "${marker[@]}" -k 1500 700 8 "${card[@]}" 120000 \
  "$app" >"$work/frame.txt" 2>"$work/err.txt" || { cat "$work/frame.txt"; echo "FAIL: the first screen"; exit 1; }
app_pid="$(sed -n 's/^pid: //p' "$work/err.txt")"
DISPLAY="$display" import -window root "$artifacts/first_screen_returning.png" 2>/dev/null || echo "(no screenshot taken)"
cat "$work/frame.txt"
cards="$(sed -n 's/^page painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt")"
own="$(sed -n 's/^marker painted: \([0-9]*\) ms.*/\1/p' "$work/frame.txt")"
[ -n "$cards" ] && [ -n "$own" ] || { echo "FAIL: a reading is missing"; exit 1; }
if grep -q '^page lost' "$work/frame.txt"; then echo "FAIL: the cards left the screen"; exit 1; fi
if [ "$cards" -ge "$own" ]; then
  echo "FAIL: the cards came with the application ($cards ms), not before it ($own ms)"; exit 1
fi
echo "end-to-end: a returning user's cards paint before the application runs and stay"
echo "1 passed, 0 failed"
