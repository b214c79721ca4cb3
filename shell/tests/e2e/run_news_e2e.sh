#!/usr/bin/env bash
# The world news and Bitcoin views in the real window for today, computed by
# the bundled engine (a stored person gives the display zone only).
# Usage: run_news_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

start_with_stored_person
run_app "$here/news_check.js" "$artifacts/bitcoin_news.png"
expect '"w_title":"World News | Nimbrel"'
expect "\"w_heading\":\"$(date +%F)\""
expect '"w_noon":true'
expect '"w_prompt":true'
expect '"w_failed":false'
expect '"b_title":"Bitcoin News | Nimbrel"'
expect '"b_sun":true'
expect '"b_moon":true'
expect '"b_asc":true'
expect '"b_failed":false'
expect_at_least w_aspects 10 "the sky lists %s aspects"
# The genesis chart and both transit listings name the radix in universal time.
expect_at_least b_radix 3 "the radix in universal time appears %s times"
expect_in_order b_sections "Bitcoin sections"
echo "end-to-end: the world news and Bitcoin views in the window"
echo "1 passed, 0 failed"
