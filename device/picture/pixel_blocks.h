#pragma once
// The canvas drawn into a buffer of 32-bit pixels, every canvas pixel a square block of
// buffer pixels (nearest neighbour), or the whole picture shrunk to fit a buffer smaller
// than the canvas. What a window that writes its own pixels needs, whatever holds them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/canvas.h"
#include "device/change_tracker.h"
#include "device/picture/layout.h"

namespace device::picture {

// Rows of 32-bit pixels, stride_px pixels from the start of one row to the next.
struct Pixels32 {
  std::uint32_t* data = nullptr;
  std::ptrdiff_t stride_px = 0;

  std::uint32_t* row(int y) const { return data + y * stride_px; }
};

// The sixteen colours as the buffer's pixels.
using Palette32 = std::array<std::uint32_t, 16>;

// The sixteen colours as 0xFFRRGGBB, which is both ARGB8888 and XRGB8888.
Palette32 xrgb_palette();

// Where the picture lies in the buffer, in buffer pixels: its top-left corner and size,
// and its scale; scale 0 is a picture shrunk to w x h.
struct Placement {
  int scale = 1;
  int x = 0;
  int y = 0;
  int w = Canvas::width;
  int h = Canvas::height;

  friend bool operator==(const Placement&, const Placement&) = default;
};

// Where the layout puts the picture.
Placement placement_of(const Layout& layout);

// The canvas pixels of span, each a scale x scale block, where the picture is placed at.
// The placement must have a scale of 1 or more and lie inside the buffer.
void draw_span(const Canvas& canvas, const Span& span, const Palette32& palette, const Placement& at, Pixels32 out);

// The whole picture shrunk to at.w x at.h (scale 0), each buffer pixel the canvas pixel
// it falls on.
void draw_shrunk(const Canvas& canvas, const Palette32& palette, const Placement& at, Pixels32 out);

// What changed, drawn where at places the picture: the spans' blocks, or, shrunk, the
// whole picture again when anything changed.
void draw_changes(const Canvas& canvas, std::span<const Span> changed, const Palette32& palette, const Placement& at,
                  Pixels32 out);

}  // namespace device::picture
