#pragma once
// An image laid over the window's picture, and how it blends with what is beneath: the
// only thing the window shows besides the canvas (the player's timeline). Plain
// arithmetic, the same for every presenter.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "canvas.h"
#include "layout.h"

namespace device::window {

// Straight (not premultiplied) 0xAARRGGBB pixels, rows top to bottom, for the rectangle
// `at` of window pixels.
struct Overlay {
  Rect at;
  std::vector<std::uint32_t> argb;  // at.w * at.h of them

  std::uint32_t pixel(int x, int y) const { return argb[static_cast<std::size_t>(y) * at.w + x]; }
};

// An overlay pixel over an opaque colour.
Rgb blend(std::uint32_t argb, Rgb under);

// The window's pixel at (x, y) as the picture alone puts it there: its canvas colour
// inside the picture, black around it.
Rgb picture_pixel(const Layout& layout, const Canvas& canvas, int x, int y);

// Row y of the overlay (0 is its top) blended over the picture, into out (at.w pixels).
void compose_row(const Overlay& overlay, const Layout& layout, const Canvas& canvas, int y, std::span<Rgb> out);

}  // namespace device::window
