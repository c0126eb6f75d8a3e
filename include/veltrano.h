#pragma once

#include "device/call_source.h"
#include "device/graphics.h"

// A solid quadrilateral: corners joined in order and closed back to the first, the
// border in colour c1 with the current line style, the interior in colour c2. It leaves
// the drawing colour at c1 and the fill at solid c2. `from`, the caller's line, is filled
// in by the compiler: the trace names it beside the line of each call made here.
inline void kulmio4(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int c1, int c2,
                    device::CodeLine from = device::CodeLine::here()) {
  const device::CalledFrom called(from);
  int poly[8];
  poly[0] = x1;
  poly[1] = y1;
  poly[2] = x2;
  poly[3] = y2;
  poly[4] = x3;
  poly[5] = y3;
  poly[6] = x4;
  poly[7] = y4;
  setcolor(c1);
  setfillstyle(1, c2);
  fillpoly(4, poly);
}
