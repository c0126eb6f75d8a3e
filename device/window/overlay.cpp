#include "overlay.h"

namespace device::window {
namespace {

// For example 3 over 0 at alpha 128 is 384 / 255, about 1.5: adding 127 makes it 511 / 255, which
// gives 2.
std::uint8_t mix(std::uint32_t over, std::uint8_t under, std::uint32_t alpha) {
  // Rounded to the nearest level: alpha 255 gives `over`, 0 gives `under`, exactly.
  return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

Rgb blend(std::uint32_t argb, Rgb under) {
  const std::uint32_t a = argb >> 24;
  return {mix((argb >> 16) & 0xFF, under.r, a), mix((argb >> 8) & 0xFF, under.g, a), mix(argb & 0xFF, under.b, a)};
}

Rgb picture_pixel(const Layout& layout, const Canvas& canvas, int x, int y) {
  const Rect& p = layout.picture;
  const int dx = x - p.x;
  const int dy = y - p.y;
  // Past this test dx is below p.w and dy below p.h, which keeps cx and cy inside the canvas at
  // either kind of scale.
  if (dx < 0 || dy < 0 || dx >= p.w || dy >= p.h) return {0, 0, 0};
  // Shrunk, each window pixel samples the canvas as the presenters do.
  const int cx = layout.scale >= 1 ? dx / layout.scale : dx * Canvas::width / p.w;
  const int cy = layout.scale >= 1 ? dy / layout.scale : dy * Canvas::height / p.h;
  return vga_palette[canvas.at(cx, cy) & 15];
}

void compose_row(const Overlay& overlay, const Layout& layout, const Canvas& canvas, int y, std::span<Rgb> out) {
  const int wy = overlay.at.y + y;
  for (int x = 0; x < overlay.at.w; ++x) {
    out[static_cast<std::size_t>(x)] = blend(overlay.pixel(x, y), picture_pixel(layout, canvas, overlay.at.x + x, wy));
  }
}

}  // namespace device::window
