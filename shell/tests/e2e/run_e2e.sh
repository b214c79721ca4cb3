#!/usr/bin/env bash
# Starts the application under a virtual display with a test script in its
# page, checks what the page reported and keeps a screenshot of the window.
# Usage: run_e2e.sh <nimbrel executable> <script.js> <artifact folder>
set -euo pipefail
app="$1"; script="$2"; artifacts="$3"
mkdir -p "$artifacts"
work="$(mktemp -d)"
. "$(dirname "$0")/e2e_lib.sh"
trap stop_all EXIT

start_places
start_display
# The chat's backend: a local port where nothing listens, so a question
# sent fails at once with a network error and never leaves the machine.
export NIMBREL_CHAT_BACKEND_URL="http://127.0.0.1:9"
run_app "$script" "$artifacts/window.png"

expect '"health":{"ok":"healthy"}'
expect '"update_check":{"err":"This copy of Nimbrel cannot update itself. To get a newer version, install it again from where you got Nimbrel."}'
expect '"update_install":{"err":"No update with this handle was found; check for updates again"}'
expect '"platform":{"ok":"linux"}'
expect '"greet":{"ok":"Hello, E2E! Nimbrel setup is complete."}'
expect '"greet_missing":{"err":"invalid args `name` for command `greet`: command greet missing required key name"}'
expect '"greet_wrong_type":{"err":"invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"}'
expect '"unknown":{"err":"Command Greet not found"}'
expect '"set_id":{"ok":null}'
expect '"get_id":{"ok":"0e2e0000-1111-4222-8333-444455556666"}'
expect '"event":{"n":1,"text":"ünïcode"}'
expect '"bad_event":{"err":"invalid event name: bad event"}'
expect '"store":{"ok":[1,"two"]}'
expect '"store_save":{"ok":null}'
expect '"fetch_refused":{"err":"url not allowed on the configured scope: https://example.com/"}'
expect '"policy":{"refused":["img-src","script-src-elem"],"ran":false,"leads":true}'
expect '"opener_refused":{"err":"Not allowed to open url file:///etc/passwd"}'
expect '"place":{"ok":{"result":{"display_name":"Tromsø, Norway","city":"Tromsø","region":null,"country_code":"NO","latitude":69.6489,"longitude":18.95508,"timezone_id":"Europe/Oslo","utc_offset_seconds":7200,"is_dst":true,"timezone_abbr":"CEST","local_date":"1990-06-15","local_time":"14:30","utc_date":"1990-06-15","utc_time":"12:30:00","geoname_id":3133895,"mean_time_warning":null},"candidates":null,"warnings":[],"error":null}}'
expect '"place_gap":{"ok":{"result":null,"candidates":null,"warnings":[],"error":"Failed to process location data. Error: The time 02:30 on 2023-03-26 does not exist in timezone Europe/Oslo due to DST starting (clocks skipped forward). Please adjust the time by one hour."}}'
expect '"place_missing":{"err":"invalid args `localTime` for command `resolve_birth_location`: command resolve_birth_location missing required key localTime"}'
expect '"atlas":{"ok":{"matches":[{"name":"Boston, MA, USA","latitude":42.35,"longitude":-71.05,"country":"","region":null,"timezone":"DT Zone 5W","utc_date":"1990-06-15","utc_time":"18:30"}],"exact_match":{"name":"Boston, MA, USA"'
expect '"atlas_bad":{"err":"Country must be a two-letter code"}'
expect '"settings_keys":["astrolog","ui","paths"]'
expect '"settings_update":{"ok":null}'
expect '"settings_read_back":"Whole"'
expect '"settings_bad":{"err":"invalid args `settings` for command `update_app_settings`: missing field `astrolog`"}'
expect '{"name":"Whole Sign","code":"whole","description":"Ancient system where each sign is one house","is_default":false}'
expect '"zodiacs":{"ok":[{"name":"Tropical","code":"tropical"'
expect '"orbs":{"ok":{"conjunction":8'
expect '"valid_coords":{"ok":{"is_valid":false,"errors":[{"field":"latitude","message":"Latitude must be between -90 and +90 degrees, got 95.000000","code":"INVALID_LATITUDE"}],"warnings":[]}}'
expect '"valid_range":{"ok":{"is_valid":false,"errors":[{"field":"date","message":"Month must be between 1 and 12, got 13","code":"INVALID_MONTH"}],"warnings":[]}}'
expect '"valid_range_type":{"err":"invalid args `month` for command `validate_date_range`: invalid value: integer `-1`, expected u32"}'
expect '"valid_storage":{"ok":{"is_valid":false,"errors":[{"field":"date","message":"Invalid date: '"'"'2023-02-29'"'"'","code":"INVALID_DATE"}],"warnings":[]}}'
expect '"legacy":{"ok":true}'
expect '"legacy_converted":{"ok":"America/New_York"}'
expect '"legacy_none":{"ok":null}'
expect '"migrated":{"ok":{"migrated_count":0,"records":[],"local_timezone":"'
expect '"settings_reset":"Placidus"'
# The relationship view states each birth as the natal view does, on the
# person's local clock with the zone (Zoe's 13:05 UT is 7:05 in Chicago).
expect '"synastry":["Ada Lovelace, born 1815-12-10 at 13:00:00 (Europe/London) in London, GB","Compared to Zoe Brandt, born 1988-03-22 at 07:05:00 (America/Chicago) in Chicago, US"]'
expect '"voc":{"month":"March 2024","periods":14,"first":"2024-03-02T02:47:00-05:00"}'
expect '"natal":["Natal Chart for Ada Lovelace","Born: 1815-12-10 at 13:00:00","Location: London, GB","House System: Placidus",""]'
expect '"lone_surrogate":{"ok":"Hello, half � emoji! Nimbrel setup is complete."}'
expect '"chat_surrogate":{"ok":null}'
expect '"chat_surrogate_end":{"error":"NETWORK_ERROR"}'
expect '"unreadable":{"err":"Malformed bridge message: recursion limit exceeded"}'
expect '"page":{"title":"Nimbrel by Larkspan","brand":"Nimbrel by Larkspan"}'
expect '"planner":{"title":"Daily Planner | Nimbrel","panes":["raw-data=true","chat=true","discussion=false"]}'
[ "$(cat "$work/data/com.larkspan.nimbrel/.installation_id")" = "0e2e0000-1111-4222-8333-444455556666" ] || { echo "identifier file wrong"; exit 1; }
grep -q '"default_house_system": "Placidus"' "$work/data/com.larkspan.nimbrel/user_data/settings.json" || { echo "settings file not written"; exit 1; }
grep -q '"e2e": \[' "$work/data/com.larkspan.nimbrel/settings.json" || { echo "store file not written"; exit 1; }
echo "end-to-end: the window answered every call; screenshot in $artifacts/window.png"
echo "1 passed, 0 failed"
