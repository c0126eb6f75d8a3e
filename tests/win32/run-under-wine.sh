#!/bin/sh
# Runs the Windows build's tests (tests/win32/) under wine, in a wine prefix of their
# own that is made for the run and removed after it. The prefix's wine server is
# started first and kept running (wineserver -p): otherwise every test program's start
# would start one and wait seconds for it to go. Exits 77 (skipped) with the reason
# where wine cannot run at all.
# usage: tests/win32/run-under-wine.sh WINDOWS_BUILD
set -eu
build=${1:?usage: run-under-wine.sh WINDOWS_BUILD}
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "skipped: wine is not installed (Debian: apt-get install wine wine64)"
  exit 77
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no Windows build in $build: make windows builds it" >&2
  exit 1
fi
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/orbiflux-wine-XXXXXX")/prefix
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf -- "$(dirname -- "$WINEPREFIX")"
}
trap cleanup EXIT
# The tests need no display; without one, wine makes the prefix without its desktop.
unset DISPLAY WAYLAND_DISPLAY
mkdir -p -- "$WINEPREFIX"
if ! wineserver -p </dev/null >/dev/null 2>&1 || ! wineboot -i >/dev/null 2>&1; then
  echo "skipped: wine cannot run here (wineserver -p, wineboot -i failed)"
  exit 77
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" -L windows
