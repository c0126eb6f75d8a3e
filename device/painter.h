#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "device/canvas.h"

namespace device {

struct Point {
  int x, y;
};

// How lines and outlines are drawn: colour, width (1 or 3 pixels) and a 16-pixel on/off
// pattern, bit 15 first, one bit a pixel along the line and repeated. The pattern starts
// at the line's left end (its top end for a steep line), whichever way round the ends
// are given, and counts from that end also where it lies off screen.
struct Pen {
  std::uint8_t colour = 15;
  int width = 1;
  std::uint16_t pattern = 0xFFFF;
};

// Draws on one canvas. Every primitive accepts any int coordinates: it first works out
// which part of it falls on the screen, returns early when nothing does, and then writes
// whole spans of pixels. Nothing is ever drawn outside the canvas and nothing wraps.
// Drawing the same primitive again sets exactly the same pixels, whatever the colour.
class Painter {
 public:
  explicit Painter(Canvas& canvas) : canvas_(canvas) {}

  // A straight segment, both end points included. A 3-pixel line is the 1-pixel line
  // widened by one pixel on each side along the minor axis (vertically for shallow
  // lines, 45 degrees included, horizontally for steep ones). line(a, b) and line(b, a)
  // set the same pixels.
  void line(int x1, int y1, int x2, int y2, const Pen& pen);

  // The closed outline through the points in order, last point back to the first, each
  // side a line of its own.
  void polyline_closed(std::span<const Point> points, const Pen& pen);

  // Every pixel from (left, top) to (right, bottom), both corners included; the corners
  // may be given in either order.
  void fill_rect(int left, int top, int right, int bottom, std::uint8_t colour);

  // The interior of the polygon by the even-odd rule, sampled at pixel centres. Only the
  // interior: callers draw the outline themselves.
  void fill_polygon(std::span<const Point> points, std::uint8_t colour);

  // A circle of radius |radius| about (cx, cy). Width 1 gives a thin 8-connected outline;
  // width 3 a solid ring 3 pixels across, centred on the same radius.
  void circle(int cx, int cy, int radius, int width, std::uint8_t colour);

  // Text in the built-in 8 x 8 font, each font pixel a size x size block, the first
  // cell's top-left at (x, y). Only glyph pixels are drawn. Sizes below 1 draw as 1.
  void text(int x, int y, std::string_view text, int size, std::uint8_t colour);

 private:
  Canvas& canvas_;
  std::vector<std::int64_t> crossings_;  // reused by fill_polygon, row by row
};

}  // namespace device
