#!/bin/sh
# The layers of our C++ code point only down: every #include "..." of a file names a file
# of its own layer or of one below it. Lists each include that reaches up (with its line)
# and each file or include that no layer holds, and fails if there is any.
# tests/, bench/ and fuzz/ stand outside the layers and may include anything.
# usage: tests/layers.sh SOURCE_DIR
set -eu
cd "$1"

# The layers, bottom first: a name, then the rooms it holds. A room ending in / is that
# folder with everything below it, any other one file; the longest room that matches a
# file holds it, so device/window/ takes its files from device/. A file includes files of
# its own room and of the layers below; the rooms of one layer stand side by side, and
# neither includes the other.
#   version    the version header the build writes
#   core       the graphics device: the show's interface, the canvas, the display
#              contract and its plain backends (headless, the web page, the consoles)
#   interface  the graphics interface header the show's scenes include
#   show       the show's scenes and step table; the files, PNGs and messages the
#              programs share
#   picture    the window's picture arithmetic: layout, pixel blocks, overlays
#   view       the player's view in a window: the timeline, screenshots
#   showtime   the show laid out in time: its map and chapters, the show and frame clocks
#   window     the SDL window and its platforms (X11, Wayland); the Win32 window
#   programs   the player; the command line
#   tools      the render tool; the web page's program
#   main       the show's program
layers='
version    orbiflux_version.h
core       device/
interface  include/
show       ORBIFLUX/ common/
picture    device/picture/
view       player/view/
showtime   showtime/
window     device/window/ device/win32/
programs   player/ cli/
tools      render/ web/
main       ORBIFLUX/main.cpp
'

files=$(find ORBIFLUX include common device showtime player cli render web \
  -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)

# shellcheck disable=SC2086 # the file names hold no blanks
LAYERS=$layers awk '
BEGIN {
  rows = split(ENVIRON["LAYERS"], row, "\n")
  for (r = 1; r <= rows; ++r) {
    fields = split(row[r], field, " ")
    if (fields == 0) continue
    ++count
    name[count] = field[1]
    for (f = 2; f <= fields; ++f) level[field[f]] = count
  }
}
# The room that holds a path, by the longest match; "" for none.
function room_of(path,    p, best) {
  best = ""
  for (p in level) {
    if ((p == path || (p ~ /\/$/ && index(path, p) == 1)) && length(p) > length(best)) best = p
  }
  return best
}
FNR == 1 {
  home = room_of(FILENAME)
  here = home == "" ? 0 : level[home]
  if (here == 0) {
    print "layers: " FILENAME " is in no layer; add its folder to the list in tests/layers.sh"
    ++faults
  }
}
here != 0 && /^[ \t]*#[ \t]*include[ \t]*"/ {
  ++includes
  target = $0
  sub(/^[^"]*"/, "", target)
  sub(/".*$/, "", target)
  room = room_of(target)
  there = room == "" ? 0 : level[room]
  fault = ""
  if (there == 0) {
    fault = "includes " target ", which no layer holds"
  } else if (there > here) {
    fault = name[here] " (" home ") includes " name[there] " (" room "), a layer above it"
  } else if (there == here && room != home) {
    fault = home " includes " room ", which stands beside it in " name[here]
  }
  if (fault != "") {
    print "layers: " FILENAME ":" FNR ": " $0
    print "  " fault
    ++faults
  }
}
END {
  if (faults > 0) {
    print "layers: " faults " include(s) against the layers, bottom first:"
    for (i = 1; i <= count; ++i) printf "  %s", name[i]
    print ""
    exit 1
  }
  print "layers: " includes " includes, each to its own layer or one below"
}
' $files
