#!/usr/bin/env bash
# The window in an odd environment. A relative XDG_DATA_HOME or
# XDG_CACHE_HOME is ignored, as the XDG rules say: nothing is written below
# the working folder. A TZ given as a file path or as a rule gives the page
# and the native side one zone. With neither HOME nor XDG_DATA_HOME, and no
# home folder in the user list, the launch says why it cannot start, on
# standard error and in a dialog, and ends with 101.
# Usage: run_environment_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$2"
start_places
start_display
mkdir -p "$work/cwd" "$work/home"
cat "$e2e_lib_dir/page_helpers.js" "$here/zone_check.js" >"$work/page_script.js"

# zone_run <TZ>: the window with TZ, the home folder $work/home and relative
# data and cache folders, started in $work/cwd; the page's report in $json.
zone_run() {
  (cd "$work/cwd" && env HOME="$work/home" XDG_DATA_HOME=data XDG_CACHE_HOME=cache TZ="$1" \
    NIMBREL_GEONAMES_URL="$places_url" DISPLAY="$display" NIMBREL_E2E_SCRIPT="$work/page_script.js" \
    NIMBREL_WEB_CONSOLE=1 "$app" >"$work/out.txt" 2>"$work/err.txt") &
  app_pid=$!
  finish_app
}
failed=0
check() { # check <what> <condition...>
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; echo "  $json"; failed=1; fi
}
same_zone() { # same_zone <zone>: the page and the native side both name it
  printf '%s' "$json" | grep -qF "\"page\":\"$1\"" && printf '%s' "$json" | grep -qF "\"native\":\"$1\""
}

for tz in ":/usr/share/zoneinfo/Europe/Berlin" "/usr/share/zoneinfo/posix/Europe/Berlin" ":Europe/Berlin"; do
  zone_run "$tz"
  check "TZ=$tz is Europe/Berlin on both sides, two hours east in July" \
    bash -c 'printf "%s" "$1" | grep -qF "\"page\":\"Europe/Berlin\",\"page_offset\":120,\"native\":\"Europe/Berlin\""' _ "$json"
done
zone_run "CET-1CEST,M3.5.0,M10.5.0/3"
check "TZ as a rule names one zone on both sides (UTC, which the rule does not name)" same_zone UTC
grep -q "names no zone of the system database" "$work/err.txt" ||
  { echo "FAILED: the rule's refusal is not logged"; cat "$work/err.txt"; failed=1; }
leftovers="$(cd "$work/cwd" && find . -mindepth 1 -maxdepth 2 | sort | head -8 | tr "\n" " ")"
check "nothing is written below the working folder (found: ${leftovers:-nothing})" test -z "$leftovers"
check "the data folder is below HOME" test -d "$work/home/.local/share/com.larkspan.nimbrel"

# No HOME, no XDG_DATA_HOME, and a user the system's user list does not know
# (a user namespace maps this process to an unlisted id). A machine that
# allows no user namespaces cannot make such a user: that case is skipped
# there, and said.
if ! unshare -U --map-user=54321 true 2>/dev/null; then
  echo "skipped: this machine allows no user namespaces, so no unlisted user can be made"
else
  DISPLAY="$display" unshare -U --map-user=54321 env -u HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME "$app" \
    >"$work/nohome.out" 2>"$work/nohome.err" &
  app_pid=$!
  dialog=""
  for _ in $(seq 600); do
    dialog="$(DISPLAY="$display" xdotool search --onlyvisible --pid "$app_pid" --name '^Nimbrel cannot start$' 2>/dev/null | head -1 || true)"
    [ -n "$dialog" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$dialog" ]; then
    echo "FAILED: without a home the launch showed no dialog"; cat "$work/nohome.err"; failed=1
  else
    echo "ok: without a home the launch shows why in a dialog"
    DISPLAY="$display" xdotool windowfocus --sync "$dialog" key Escape
  fi
  rc=0
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$app_pid" || rc=$?
  app_pid=""
  check "without a home the launch ends with 101 (it ended with $rc)" test "$rc" -eq 101
  grep -q "no folder for its data" "$work/nohome.err" ||
    { echo "FAILED: standard error does not say why"; cat "$work/nohome.err"; failed=1; }
fi
[ "$failed" -eq 0 ] || exit 1
echo "end-to-end: the environment's folders and zone are read as the desktop rules say"
