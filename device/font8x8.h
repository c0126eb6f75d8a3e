#pragma once
#include <array>
#include <cstdint>

namespace device {

// One 8 x 8 glyph: eight rows, top row first; bit 7 of a row is its leftmost pixel.
// Column 7 is always clear so that adjacent characters never touch; capitals and digits
// use rows 0..6, lower case has its x-height on rows 2..6 and descenders reach row 7.
using Glyph = std::array<std::uint8_t, 8>;

// The glyph for a character code; codes outside 32..126 get a blank glyph.
const Glyph& glyph(unsigned char code);

}  // namespace device
