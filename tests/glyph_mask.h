#pragma once
// Where text lands: the glyph pixels of the built-in font, worked out from the font itself.
#include <cstddef>
#include <string_view>

#include "device/font8x8.h"

namespace testing_support {

// Whether (x, y) is a glyph pixel of text written with its first cell's top-left at
// (x0, y0), at size s (each font pixel an s x s block).
inline bool glyph_lit(std::string_view text, int x0, int y0, int s, int x, int y) {
  const int cx = x - x0;
  const int cy = y - y0;
  if (cx < 0 || cy < 0 || cy >= 8 * s || cx >= 8 * s * static_cast<int>(text.size())) return false;
  const auto& g = device::glyph(static_cast<unsigned char>(text[static_cast<std::size_t>(cx / (8 * s))]));
  return ((g[static_cast<std::size_t>(cy / s)] >> (7 - (cx % (8 * s)) / s)) & 1) != 0;
}

}  // namespace testing_support
