#!/bin/sh
# make run: installs what is missing, builds the show alone (Release) and plays it.
# Each step it takes is one line on standard error; the show's own texts stay exactly as
# the show prints them (scripts/play.sh plays it, and says why where it cannot start).
# What the installer and the build print goes to a log, whose end is shown when a step
# fails.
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

case $build in
  /*) show=$build/orbiflux ;;
  *) show=./$build/orbiflux ;;
esac
exec sh scripts/play.sh "$show" "$build"
