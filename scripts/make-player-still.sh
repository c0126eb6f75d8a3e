#!/bin/sh
# Regenerates docs/stills/player-timeline.png: the player's timeline as the window shows
# it, read off the window on an Xvfb of its own. The show is paused and taken by keys to
# an exact moment (the start, five chapters on, three 5 s steps: 63,424 ms, the star
# destroyer), so the still is the same on every run; the window is 640 x 520, which
# leaves the timeline its 20 rows below the picture.
# BUILD names the build folder (default: build), which must hold orbiflux and
# tests/window_shot.
set -eu
cd "$(dirname "$0")/.."

build="${BUILD:-build}"
show="$build/orbiflux"
shot="$build/tests/window_shot"
out=docs/stills/player-timeline.png
for program in "$show" "$shot"; do
  if [ ! -x "$program" ]; then
    echo "make-player-still: $program not found: build it first (make build)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orbiflux-still-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The show's window on the private server, and the still taken of it; the show ends
# when the still is taken and the window closed.
SDL_VIDEODRIVER=x11 sh scripts/with-xvfb.sh sh -c '
  "$1" --player >/dev/null 2>"$3/show.log" &
  show=$!
  status=0
  "$2" "$3/still.png" 640 520 space Home Next Next Next Next Next Right Right Right || status=$?
  wait "$show" || true
  exit "$status"
' sh "$show" "$shot" "$work"
mkdir -p docs/stills
# Moved into place whole: the still is the new one or the old one.
mv "$work/still.png" "$out"
echo "$out  at 63424 ms, paused, the timeline on view"
