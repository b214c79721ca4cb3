#!/usr/bin/env bash
# Times the Mercury year command with a cold and a warm cache (see
# bench/mercury_year.cpp) for each SOURCE:BUILD pair given, one after the
# other in one run, so that two builds (such as another branch's) can be
# set side by side. Without pairs it times this tree and its build. Only
# this tree's build is brought up to date; another build is used as it is.
#   bash bench/mercury_year.sh [-n N] [SOURCE:BUILD ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
n=20
if [ "${1:-}" = "-n" ]; then n="$2"; shift 2; fi
[ "$#" -gt 0 ] || set -- "$root:${NIMBREL_BUILD_DIR:-$root/build}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
read -r -a gui <<<"$(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0 libsoup-3.0)"
i=0
for pair in "$@"; do
  src="${pair%%:*}" build="${pair#*:}"
  if [ "$src" = "$root" ]; then cmake --build "$build" --target nimbrel_app_lib astrolog >/dev/null; fi
  exe="$out/mercury_year_$i"
  c++ -std=gnu++23 -O2 -pthread -DFMT_SHARED -DSPDLOG_COMPILED_LIB -DSPDLOG_FMT_EXTERNAL -DSPDLOG_SHARED_LIB \
    -I"$src/app" -I"$src/core" -I"$src/shell" "$root/bench/mercury_year.cpp" -o "$exe" \
    "$build/app/libnimbrel_app_lib.a" "$build/shell/libnimbrel_shell.a" "$build/shell/libnimbrel_updater.a" \
    "$build/core/libnimbrel_core.a" -lspdlog -lfmt -lre2 -lcctz -lsodium -larchive -lcurl -lcpp-httplib -lswe \
    -lbrotlienc -lbrotlidec -lz "${gui[@]}" -ldl
  echo "== $src ($build)"
  "$exe" "$build" "$n"
  i=$((i + 1))
done
