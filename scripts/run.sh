#!/bin/sh
# make run: installs what is missing, builds the show alone (Release) and plays it.
# Each step it takes is one line on standard error; the show's own texts stay exactly as
# the show prints them. What the installer and the build print goes to a log, whose end
# is shown when a step fails.
# usage: scripts/run.sh BUILD JOBS
set -u
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-2}
log=$build/make-run.log

say() { printf 'make run: %s\n' "$*" >&2; }
failed() {
  say "$1 failed; the end of its log:"
  tail -n 25 "$log" >&2
  say "the whole log is $log"
  exit 1
}

if ! mkdir -p "$build" || ! : >"$log"; then
  say "cannot write the log $log: make the folder $build writable, or name another (make run BUILD=DIR)"
  exit 1
fi
# The installer says on standard error what it installs, if anything; the package
# manager's own output goes to the log.
sh scripts/setup-deps.sh >>"$log" || failed "installing what the show needs"
say "building the show in $build/"
{ cmake --preset release -B "$build" && cmake --build "$build" -j "$jobs" --target orbiflux; } >>"$log" 2>&1 ||
  failed "the build"

# Closing the window (status 130) is how a viewer ends the show, not a failure; Ctrl+C
# reaches make too and stops it as always.
case $build in
  /*) show=$build/orbiflux ;;
  *) show=./$build/orbiflux ;;
esac
status=0
"$show" || status=$?
case $status in
  0 | 130) ;;
  1)
    printf '\n' >&2
    say "the show could not play in a window here (status 1): run it on a desktop, or draw it headless: cmake --build $build --target orbiflux-render, then $build/orbiflux-render --png still.png --at 4000 (or --video show.mp4)"
    exit 1
    ;;
  *) exit $status ;;
esac
