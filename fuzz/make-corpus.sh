#!/bin/sh
# Writes the fuzzer's seed corpus, fuzz/corpus/: a few short call sequences in the input
# format described at the top of device_fuzz.cpp. Run it again after changing that format.
set -eu
cd "$(dirname "$0")"
mkdir -p corpus
rm -f corpus/*

# Calls: 0 setcolor, 1 setlinestyle, 2 setfillstyle, 3 settextstyle, 4 outtextxy, 5 line,
# 6 rectangle, 7 bar, 8 fillpoly, 9 circle, 10 delay, 11 grapherrormsg,
# 12 closegraph or initgraph, 13 trace on or off.
op() { printf "\\$(printf '%03o' "$1")"; }
byte() { printf "\\$(printf '%03o' $(($1 & 255)))"; }
# An int argument: tag 0x40 and an int16, or tag 0x80 and an int32, little-endian.
i16() { byte 64; byte "$1"; byte $(($1 >> 8)); }
i32() { byte 128; byte "$1"; byte $(($1 >> 8)); byte $(($1 >> 16)); byte $(($1 >> 24)); }
ints() { for v in "$@"; do i16 "$v"; done; }
text() { byte ${#1}; printf '%s' "$1"; }
corners() { byte $(($1 + 3)); }  # a polygon's count, -3 to 66

# The square's frame: 3-pixel magenta lines, a wait, the same lines in the backdrop.
{ op 1; ints 0 0 3; op 0; byte 5; op 5; ints 244 200 190 252; op 6; ints 100 170 600 270
  op 10; ints 30; op 0; byte 3; op 5; ints 244 200 190 252; op 6; ints 100 170 600 270; } >corpus/frame

# The curtain: a band quadrilateral growing to the whole screen, as the wipes draw it.
{ op 0; byte 3; op 2; ints 1; byte 3; op 8; corners 4; ints 0 0 640 0 640 1 0 1
  op 8; corners 4; ints 0 516 640 516 640 1 0 1; op 2; ints 0; byte 9; op 7; ints 640 640 -1 -1; } >corpus/curtain

# Rings about the middle, as the logo draws them, with colours above 15.
{ op 0; byte 200; op 9; ints 320 240 500; op 9; ints 320 240 -265; op 1; ints 0 0 3
  op 0; byte 16; op 9; ints 320 240 1; op 9; ints 0 0 0; op 9; ints 639 479 2; } >corpus/rings

# Captions, traced, at the text sizes the show uses and at the screen's edges.
{ op 13; op 3; ints 0 0 8; op 0; byte 15; op 4; ints 135 200; text " KOMA-Z "; op 3; ints 0 0 3
  op 0; byte 4; op 4; ints -5 470; text 'x"\y'; op 3; ints 0 0 2; op 4; ints 630 -3; text "~~"; } >corpus/captions

# Everything at the ends of int.
{ op 5; i32 -2147483648; i32 -2147483648; i32 2147483647; i32 2147483647
  op 5; i32 2147483647; ints 0; i32 -2147483648; ints 479
  op 6; ints -32768 -32768 32767 32767; op 7; i32 -2147483648; i32 -2147483648; i32 2147483647; i32 2147483647
  op 9; i32 2147483647; i32 2147483647; i32 2147483647; op 9; ints 320 240; i32 -2147483648
  op 3; ints 0 0; i32 2147483647; op 4; ints 0 0; text "A"; } >corpus/extremes

# Patterned lines, both widths, and settings the device refuses.
{ op 1; ints 1 0 1; op 5; ints 0 0 639 479; op 1; ints 4 61680 3; op 6; ints 10 10 600 400
  op 1; ints 2 0 3; op 5; ints 639 0 0 479; op 1; ints 7 0 2; op 2; ints 13; byte 1; op 7; ints 5 5 20 20; } >corpus/styles

# A many-cornered polygon that reaches far off the screen, and a few degenerate ones.
{ op 8; corners 13; ints 320 -3000 400 200 3000 240 400 280 320 3000 240 280 -3000 240 240 200 330 230 310 250 320 -3000 0 0 1 1
  op 8; corners 2; ints 5 5 5 5; op 8; corners 1; ints 7 7; op 8; corners -1; op 8; byte 250; } >corpus/polygons

# Graphics closed and opened again: drawing refused, waits, error texts.
{ op 12; op 5; ints 0 0 10 10; op 11; ints -15; op 12; op 10; ints -5; op 11; ints -3; op 7; ints 0 0 9 9; } >corpus/reopen
