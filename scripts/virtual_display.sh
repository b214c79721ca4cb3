# Sourced: start_virtual_display <scratch file> starts Xvfb on a display that
# Xvfb chooses itself (-displayfd) and sets $display (":N") and $xvfb_pid.
# Looking for a free number by X's socket and lock files is not enough: X
# also listens on abstract sockets, which no file shows, so two runs on one
# machine could pick the same number. Xvfb binds every socket first and only
# then writes the number it got.
start_virtual_display() {
  local numbers="$1" n=""
  : >"$numbers"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numbers" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    n="$(head -n1 "$numbers" 2>/dev/null || true)"
    [ -n "$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$n" ] || { echo "the virtual display did not start"; return 1; }
  display=":$n"
}
