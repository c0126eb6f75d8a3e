#!/bin/sh
# Regenerates the README's stills: a few key moments of the show as small indexed PNGs in
# docs/stills/, each drawn headless by orbiflux-render at its show time.
#   scripts/make-stills.sh           every still in the list below
#   scripts/make-stills.sh NAME...   only these
# BUILD names the build folder (default: build).
set -eu
cd "$(dirname "$0")/.."

render="${BUILD:-build}/orbiflux-render"
out=docs/stills
show_ms=87964  # the whole show's waits

# Name, show time in ms, and what is on view. Show time counts only the waits, so each
# moment lies well inside the wait that holds its picture, by the schedule below:
#   logo 0-6500: the word's last red letter at 3000, held to 5000; rings erased, held to 6500
#   tyhjenna 6500-8370, fillaus 8370-10060
#   nelio 10060-43240: plain cyan for 1000, then the title card 11060-12560
#   ukko 43240-48424
#   stardest 48424-79284: title card 48424-50424, loop from 50924, 30 ms a frame, with
#     the caption's 2500 after frame 210; frame 306 (at rest, radius 180) 62604-62634
#   fillaus 79284-80974
#   creditit 80974-87964: the finished page 82974-85974
moments="
logo-word       4000  the rings and the word with its six red letters
logo-erased     5750  the word crossed by black rings after the erase pass
square-title   11800  the title card of the zooming square
stardest-title 49400  the title card of the star destroyer
stardest-full  62619  the star destroyer in full view, at rest and at its largest
credits        84500  the finished credits page
"

if [ ! -x "$render" ]; then
  echo "make-stills: $render not found: build the show first (make build, or make stills)" >&2
  exit 1
fi

for name in "$@"; do
  if ! printf '%s\n' "$moments" | awk -v n="$name" '$1 == n { found = 1 } END { exit !found }'; then
    echo "make-stills: no still named '$name'; the stills are:$(printf '%s\n' "$moments" | awk 'NF { printf " %s", $1 }')" >&2
    exit 2
  fi
done

# A still only shows its scene when every scene before it takes its full time.
total=$("$render" --trace - | awk '$1 == "delay" { s += $2 } END { print s + 0 }')
if [ "$total" -ne "$show_ms" ]; then
  echo "make-stills: warning: the show lasts $total ms, not $show_ms: stills of scenes after a missing or changed one will show something else" >&2
fi

mkdir -p "$out"
printf '%s\n' "$moments" | while read -r name ms what; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ]; then
    wanted=no
    for n in "$@"; do [ "$n" = "$name" ] && wanted=yes; done
    [ "$wanted" = yes ] || continue
  fi
  # orbiflux-render writes under a temporary name and renames, so a still is either the
  # new picture or the old one, never half of either.
  "$render" --png "$out/$name.png" --at "$ms"
  echo "$out/$name.png  at $ms ms: $what"
done
