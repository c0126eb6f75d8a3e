#pragma once
// A picture for checking what the window shows: every colour, the screen's outermost
// pixels, thin and thick lines, a circle and text, and nothing symmetric, so that an
// offset, a flip, a crop or a wrong colour all show.
#include "device/graphics.h"

namespace testing_support {

inline void draw_test_picture() {
  for (int c = 0; c < 16; ++c) {
    setfillstyle(1, c);
    bar(c * 40, 0, c * 40 + 39, 23 + c);
  }
  setcolor(15);
  rectangle(0, 0, 639, 479);
  setcolor(14);
  line(0, 479, 639, 40);
  setlinestyle(0, 0, 3);
  setcolor(12);
  circle(250, 280, 140);
  setlinestyle(0, 0, 1);
  setcolor(9);
  circle(600, 440, 25);
  setcolor(10);
  settextstyle(0, 0, 2);
  outtextxy(30, 200, "Orbiflux 640x480 (c)");
  setfillstyle(1, 5);
  bar(637, 477, 639, 479);
}

// What a frame of animation does next: an outline erased, another drawn (two short
// changes on each of its rows), single pixels far apart on one row, blocks at both edges.
// Shown after the picture, it checks that only what changed needs to reach the window.
inline void draw_test_changes() {
  setlinestyle(0, 0, 1);
  setcolor(0);
  circle(600, 440, 25);
  setcolor(13);
  rectangle(100, 300, 500, 420);
  setcolor(11);
  line(0, 470, 0, 470);
  line(320, 470, 327, 470);
  line(639, 470, 639, 470);
  setfillstyle(1, 4);
  bar(0, 100, 7, 107);
  bar(632, 200, 639, 207);
}

}  // namespace testing_support
