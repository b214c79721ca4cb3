#!/usr/bin/env bash
# The update flow in the real window: install the application (version
# 0.9.1) into a folder of its own, build a signed update archive of version
# 0.9.2 from the build output, serve it from the update feed stand-in, and
# let the page check, install and restart into the new version.
# Usage: run_update_e2e.sh <nimbrel> <nimbrel 0.9.2> <nimbrel-update-feed> <artifact folder>
set -euo pipefail
app_built="$1"; next_built="$2"; feed="$3"; artifacts="$4"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artifacts"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
stop_update() { kill "${feed_pid:-}" 2>/dev/null || true; stop_all; }
trap stop_update EXIT
build="$(dirname "$app_built")"

# The installed copy: the program and its resources, nothing else.
mkdir -p "$work/install/app"
cp "$app_built" "$work/install/app/nimbrel"
cp -r "$build/resources" "$work/install/app/resources"
# The update: the same layout with the newer program.
mkdir -p "$work/payload"
cp "$next_built" "$work/payload/nimbrel"
cp -r "$build/resources" "$work/payload/resources"
tar -czf "$work/update.tar.gz" -C "$work/payload" .

pubkey="$("$feed" keygen "$work/update.key")"
"$feed" serve "$work/update.key" "$work/update.tar.gz" 0.9.2 "Faster searches" >"$work/feed.txt" 2>&1 &
feed_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/feed.txt" && break; sleep 0.1; done
feed_url="http://$(sed -n 's/^listening on //p' "$work/feed.txt")"
[ "$feed_url" != "http://" ] || { echo "the update feed stand-in did not start"; cat "$work/feed.txt"; exit 1; }

app="$app_built"
start_places
start_display
app="$work/install/app/nimbrel"
export NIMBREL_UPDATE_URL="$feed_url" NIMBREL_UPDATE_PUBKEY="$pubkey"
run_app "$here/update_flow.js" "$artifacts/update_restarted.png"
expect '"version":"0.9.2"'
expect '"first":{"banner":"shown","title":"Settings | Nimbrel","notes":true}'
expect '"title":"Settings | Nimbrel"'
expect '"about":"shows 0.9.2"'
expect '"after":"up to date"'
# The installed folder holds the new program; the old one is kept beside it.
cmp -s "$work/install/app/nimbrel" "$next_built" || { echo "the installed program is not the update"; exit 1; }
cmp -s "$work/install/app.previous/nimbrel" "$app_built" || { echo "the previous copy was not kept"; exit 1; }
echo "end-to-end: an update checked, installed and restarted into in the window"
echo "1 passed, 0 failed"
