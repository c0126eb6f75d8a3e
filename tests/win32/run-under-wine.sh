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
# What wine says on standard error is kept, so that a skip says why wine failed.
said=$(dirname -- "$WINEPREFIX")/wine-stderr
for step in "wineserver -p" "wineboot -i"; do
  if ! $step </dev/null >/dev/null 2>"$said"; then
    last=$(tail -n 3 -- "$said" | tr -s '\n\t' '  ' | sed 's/ *$//')
    echo "skipped: wine cannot run here ($step failed: ${last:-nothing on standard error})"
    exit 77
  fi
done
# A Windows build without its tests (no GoogleTest source when it was configured) is a
# failure, not a pass with nothing run.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc 2>/dev/null || echo 2)" -L windows
