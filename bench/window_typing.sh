#!/usr/bin/env bash
# Typing cost in the real window (WebKitGTK under a virtual display): the
# median time from a key to the end of the frame that shows it, for the
# weekly planner's chat box and focus-item field beside a week's report, and
# the same wait with no key (one frame at rest). Chromium does not show what
# WebKitGTK does here; bench/typing.mjs measures the pages there.
# Usage: bench/window_typing.sh [nimbrel executable]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
app="${1:-$root/build/nimbrel}"
here="$root/shell/tests/e2e"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
trap stop_all EXIT
start_with_stored_person
run_app "$root/bench/window_typing.js"
printf '%s' "$json" | python3 -c '
import json, sys
r = json.load(sys.stdin)
if "failure" in r: sys.exit(r["failure"])
print("frame at rest: %.0f ms" % r["idle"])
for name, key in (("chat box", "chat"), ("focus-item field", "focus")):
    print("%s: %.0f ms from a key to its frame, %.0f ms more than at rest" % (name, r[key], r[key] - r["idle"]))
'
