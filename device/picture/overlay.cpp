/*
 * Blends an overlay with the picture beneath it, one window pixel at a time. The colour beneath is
 * worked out afresh from the layout and the canvas and never read back from the output, so
 * repeated blending does not build up. Both the row-wise and the whole-buffer path rest on that
 * same lookup.
 */
#include "device/picture/overlay.h"

#include <algorithm>

namespace device::picture {
namespace {

std::uint8_t mix(std::uint32_t over, std::uint8_t under, std::uint32_t alpha) {
  // Rounded to the nearest level: alpha 255 gives `over`, 0 gives `under`, exactly.
  return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

// A rectangle wholly outside comes back with zero width or height, so the loops over it do
// nothing. With x -10 and w 30 it becomes x 0, w 20.
Rect clipped(const Rect& r, int width_px, int height_px) {
  const int x0 = std::max(0, r.x);
  const int y0 = std::max(0, r.y);
  return {x0, y0, std::max(0, std::min(width_px, r.x + r.w) - x0), std::max(0, std::min(height_px, r.y + r.h) - y0)};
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
  // This must come before the divisions: an offset inside the picture is what keeps cx and cy
  // within the canvas.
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

Rect put_overlay(const Overlay* now, const Rect& former, const Layout& layout, const Canvas& canvas,
                 const Format32& format, Pixels32 out, int width_px, int height_px) {
  // An overlay that stays in place needs no restoring, because the loop below overwrites all its
  // pixels.
  if (former.w > 0 && (now == nullptr || !(now->at == former))) {
    const Rect r = clipped(former, width_px, height_px);
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::uint32_t* row = out.row(y);
      for (int x = r.x; x < r.x + r.w; ++x) row[x] = format.pixel(picture_pixel(layout, canvas, x, y));
    }
  }
  if (now == nullptr) return {};
  // Every pixel afresh: the picture under it may have changed since.
  const Rect r = clipped(now->at, width_px, height_px);
  for (int y = r.y; y < r.y + r.h; ++y) {
    std::uint32_t* row = out.row(y);
    for (int x = r.x; x < r.x + r.w; ++x) {
      // Offsets count from the unclipped corner, so an overlay at x -10 shows its column 10 at
      // buffer column 0.
      row[x] = format.pixel(blend(now->pixel(x - now->at.x, y - now->at.y), picture_pixel(layout, canvas, x, y)));
    }
  }
  // Returned unclipped, so that passing it back as former compares equal to an unmoved overlay
  // even when part of it lies off the buffer.
  return now->at;
}

}  // namespace device::picture
