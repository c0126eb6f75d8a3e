#pragma once
// An image laid over the window's picture, and how it blends with what is beneath: the
// only thing the window shows besides the canvas (the player's timeline). Plain
// arithmetic, the same for every presenter.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/canvas.h"
#include "device/picture/layout.h"
#include "device/picture/pixel_blocks.h"

namespace device::picture {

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

// How a buffer's 32-bit pixels hold a colour: each channel's shift right (bits it lacks of
// 8) and left, and the bits set in every pixel (an alpha channel's). The default is
// XRGB8888 with the X bits set, which is ARGB8888 opaque.
struct Format32 {
  int r_loss = 0;
  int g_loss = 0;
  int b_loss = 0;
  int r_shift = 16;
  int g_shift = 8;
  int b_shift = 0;
  std::uint32_t opaque = 0xFF000000U;

  std::uint32_t pixel(Rgb c) const {
    return (std::uint32_t{c.r} >> r_loss << r_shift) | (std::uint32_t{c.g} >> g_loss << g_shift) |
           (std::uint32_t{c.b} >> b_loss << b_shift) | opaque;
  }
};

// Brings a buffer of width x height pixels, the picture of canvas placed in it by layout,
// from holding an overlay at `former` (w 0: none) to holding `now` (nullptr: none): what
// former covered shows the picture, or the black around it, again, and then now goes
// over the picture, blended. Both are clipped to the buffer. Returns where the buffer
// holds an overlay afterwards.
Rect put_overlay(const Overlay* now, const Rect& former, const Layout& layout, const Canvas& canvas,
                 const Format32& format, Pixels32 out, int width_px, int height_px);

}  // namespace device::picture
