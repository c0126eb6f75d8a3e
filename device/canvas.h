#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace device {

// The screen: one byte per pixel holding a palette index 0..15, rows top to bottom.
struct Canvas {
  static constexpr int width = 640;
  static constexpr int height = 480;

  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0);

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }

  friend bool operator==(const Canvas&, const Canvas&) = default;
};

struct Rgb {
  std::uint8_t r, g, b;
};

// The sixteen standard VGA colours. The DAC has 6 bits per channel and the palette uses
// the levels 0, 21, 42 and 63, which scale to 0x00, 0x55, 0xAA and 0xFF in 8 bits.
inline constexpr std::array<Rgb, 16> vga_palette{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

}  // namespace device
