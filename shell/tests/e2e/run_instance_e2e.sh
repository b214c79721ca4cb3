#!/usr/bin/env bash
# One window per data folder. With a session bus: a second launch on the
# folder shows the first window and ends with 0, while the first keeps
# running; a launch on another folder runs beside it. Without a bus: the
# second launch refuses to start, with a message on standard error and in a
# dialog, and the first keeps running.
# Usage: run_instance_e2e.sh <nimbrel executable>
set -euo pipefail
app="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
. "$here/e2e_lib.sh"
launched=()
bus_pid=""
cleanup() {
  kill "${launched[@]}" ${bus_pid:+"$bus_pid"} 2>/dev/null || true
  stop_all
}
trap cleanup EXIT
start_display

# launch <name> <data folder>: starts the application, its output in $work/<name>.*
launch() {
  XDG_DATA_HOME="$2" DISPLAY="$display" NIMBREL_LOG="nimbrel_app_lib=info,nimbrel_shell=info" \
    "$app" >"$work/$1.out" 2>"$work/$1.err" &
  pid=$!
  launched+=("$pid")
}
# up <name>: waits until the window of launch <name> is set up.
up() {
  for _ in $(seq 900); do
    grep -q 'Application setup completed' "$work/$1.err" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "launch $1 did not open its window"; cat "$work/$1.err"; exit 1
}
# ends <name> <pid>: waits for launch <name> to end and sets $rc.
ends() {
  for _ in $(seq 600); do
    kill -0 "$2" 2>/dev/null || { rc=0; wait "$2" || rc=$?; return 0; }
    sleep 0.1
  done
  echo "launch $1 is still running: a second window is open on one data folder"; cat "$work/$1.err"; exit 1
}
alive() { kill -0 "$2" 2>/dev/null || { echo "launch $1 ended: $3"; cat "$work/$1.err"; exit 1; }; }
says() { grep -qF -- "$3" "$work/$2.err" || { echo "$1 does not say: $3"; cat "$work/$2.err"; exit 1; }; }

# A session bus of this test's own.
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
bus_pid="$(cat "$work/bus.pid")"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus.address")"

launch first "$work/data"; first=$pid; up first
launch second "$work/data"; second=$pid; ends second "$second"
[ "$rc" -eq 0 ] || { echo "the second launch ended with $rc"; cat "$work/second.err"; exit 1; }
says "the second launch" second "Nimbrel is already open on this data folder; its window was asked to show itself"
sleep 0.5
alive first "$first" "the second launch closed the first window"
says "the first window" first "Nimbrel was started again on this data folder; showing its window"
launch other "$work/other"; other=$pid; up other
alive first "$first" "a launch on another folder closed the first window"
kill "$other" "$first"; wait "$other" "$first" 2>/dev/null || true
echo "with a session bus: a second launch shows the first window; other folders run beside it"

# No session bus: nothing makes the application unique but the folder's lock.
kill "$bus_pid"; bus_pid=""
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
launch lone "$work/data"; lone=$pid; up lone
launch refused "$work/data"; refused=$pid
# A launch from the desktop has no terminal: the refusal shows in a dialog,
# which the launch waits on, and goes to standard error as well.
dialog=""
for _ in $(seq 600); do
  dialog="$(DISPLAY="$display" xdotool search --onlyvisible --pid "$refused" --name '^Nimbrel is already open$' 2>/dev/null | head -1 || true)"
  [ -n "$dialog" ] && break
  kill -0 "$refused" 2>/dev/null || break
  sleep 0.1
done
[ -n "$dialog" ] || { echo "the refused launch showed no dialog"; cat "$work/refused.err"; exit 1; }
DISPLAY="$display" xprop -id "$dialog" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
  { echo "the refused launch's window is no dialog"; DISPLAY="$display" xprop -id "$dialog"; exit 1; }
says "the refused launch" refused "another Nimbrel window is already open on this data folder"
alive refused "$refused" "it did not wait for its dialog to be closed"
# Its page started loading before it knew the folder was taken: the page
# must be gone, its web process too, so that nothing it asks reaches the
# folder while the dialog waits.
pages=""
for _ in $(seq 100); do
  pages="$(pgrep -P "$refused" -f WebKitWebProcess || true)"
  [ -z "$pages" ] && break
  sleep 0.1
done
[ -z "$pages" ] || { echo "the refused launch still runs its page: $(ps -o pid=,comm= -p $pages | tr '\n' ' ')"; exit 1; }
alive lone "$lone" "the refused launch closed the first window"
DISPLAY="$display" xdotool windowfocus --sync "$dialog" key Escape
ends refused "$refused"
[ "$rc" -ne 0 ] || { echo "without a bus a second launch on one folder started"; cat "$work/refused.err"; exit 1; }
alive lone "$lone" "closing the refused launch's dialog closed the first window"
echo "without a session bus: a second launch on one folder refuses to start, in a dialog"
echo "2 passed, 0 failed"
