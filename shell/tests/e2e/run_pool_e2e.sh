#!/usr/bin/env bash
# Commands never wait behind each other: with twelve slow place look-ups in
# flight, a quick command and the chat's Stop answer before any of them.
# Usage: run_pool_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_places --delay 3000
start_display
run_app "$here/pool_check.js"

expect '"quick":{"answer":{"ok":true},"slow_done":0,'
expect '"stop":{"answer":{"err":"No active stream found for conversation: not-streaming"},"slow_done":0,'
expect '"slow_done":12'
printf '%s\n' "$json" >"$artifacts/pool.json"
echo "answers while twelve look-ups ran: $(printf '%s' "$json" | grep -o '"ms":[0-9]*' | tr '\n' ' ')"
