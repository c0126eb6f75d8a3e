#!/bin/sh
# make run's last step: plays the show, passing on what it prints exactly as it prints
# it. Where it cannot start (status 1) the show's own check says in one line what it
# found, and one line more says what else to do; both on standard error, after a blank
# line behind the show's key prompt.
# usage: scripts/play.sh SHOW BUILD
set -u
show=$1
build=$2

# Closing the window (status 130) is how a viewer ends the show, not a failure; Ctrl+C
# reaches make too and stops it as always.
status=0
"$show" || status=$?
case $status in
  0 | 130) ;;
  1)
    printf '\n' >&2
    "$show" --check-display >&2
    printf 'make run: %s\n' "the show could not play in a window here (status 1): run it on a desktop, or draw it headless: cmake --build $build --target orbiflux-render, then $build/orbiflux-render --png still.png --at 4000 (or --video show.mp4)" >&2
    exit 1
    ;;
  *) exit $status ;;
esac
