/*
 * Turns palette indices into 32-bit pixels at a given placement. At whole scales each changed span
 * is drawn on its own; a shrunk picture is resampled in full. Neither path touches the border
 * around the picture.
 */
#include "device/picture/pixel_blocks.h"

#include <algorithm>
#include <cstring>

namespace device::picture {
namespace {

// The usual scales unrolled: a row of blocks is most of a present's work.
template <int K>
void widen(const std::uint8_t* in, const Span& span, const Palette32& palette, std::uint32_t* out) {
  for (int x = span.x0; x < span.x1; ++x) {
    const std::uint32_t c = palette[in[x] & 15];
    for (int i = 0; i < K; ++i) *out++ = c;
  }
}

}  // namespace

Palette32 xrgb_palette() {
  Palette32 palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb c = vga_palette[i];
    palette[i] = 0xFF000000U | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  return palette;
}

// Expands the span into the top buffer row of its blocks, then copies that row k - 1 times. At
// scale 2 with at.x 10, a span from 32 to 64 starts at column 74 and fills 64 pixels, copied once.
void draw_span(const Canvas& canvas, const Span& span, const Palette32& palette, const Placement& at, Pixels32 out) {
  const int k = at.scale;
  const int top = at.y + span.y * k;
  const std::uint8_t* in = canvas.row(span.y);
  const std::ptrdiff_t left = at.x + static_cast<std::ptrdiff_t>(span.x0) * k;
  std::uint32_t* first = out.row(top) + left;
  switch (k) {
    case 1: widen<1>(in, span, palette, first); break;
    case 2: widen<2>(in, span, palette, first); break;
    case 3: widen<3>(in, span, palette, first); break;
    case 4: widen<4>(in, span, palette, first); break;
    default:
      for (int x = span.x0; x < span.x1; ++x) {
        std::fill_n(first + static_cast<std::ptrdiff_t>(x - span.x0) * k, k, palette[in[x] & 15]);
      }
      break;
  }
  const std::size_t bytes = static_cast<std::size_t>(span.x1 - span.x0) * k * sizeof(std::uint32_t);
  for (int i = 1; i < k; ++i) std::memcpy(out.row(top + i) + left, first, bytes);
}

void draw_shrunk(const Canvas& canvas, const Palette32& palette, const Placement& at, Pixels32 out) {
  for (int y = 0; y < at.h; ++y) {
    // Since y stays below at.h, the row stays below the canvas height: with at.h 240, the last y,
    // 239, reads row 478.
    const std::uint8_t* in = canvas.row(y * Canvas::height / at.h);
    std::uint32_t* row = out.row(at.y + y) + at.x;
    for (int x = 0; x < at.w; ++x) row[x] = palette[in[x * Canvas::width / at.w] & 15];
  }
}

Placement placement_of(const Layout& layout) {
  // Filled by position, and all five fields are ints, so this order must follow Placement's
  // declaration; a mismatch would still compile.
  return {layout.scale, layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
}

void draw_changes(const Canvas& canvas, std::span<const Span> changed, const Palette32& palette, const Placement& at,
                  Pixels32 out) {
  // At scale 0 a canvas pixel has no block of its own to redraw, so the spans only tell whether
  // anything changed.
  if (at.scale >= 1) {
    for (const Span& span : changed) draw_span(canvas, span, palette, at, out);
  } else if (!changed.empty()) {
    draw_shrunk(canvas, palette, at, out);
  }
}

}  // namespace device::picture
