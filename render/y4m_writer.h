#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/canvas.h"
#include "device/change_tracker.h"
#include "common/fd_writer.h"

namespace tools {

struct YCbCr {
  std::uint8_t y, cb, cr;
};

// Rounds num / den to the nearest whole number (den > 0), halves away from zero.
constexpr std::int64_t rounded_quotient(std::int64_t num, std::int64_t den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// One palette colour in BT.601 limited-range YCbCr (the encoding every player assumes
// for standard-definition video without colour tags): Y = 16 + 219 E'y, Cb = 128 + 224
// (B' - E'y) / 1.772, Cr = 128 + 224 (R' - E'y) / 1.402 with E'y = 0.299 R' + 0.587 G'
// + 0.114 B', worked out in exact fractions and rounded once to the nearest level.
constexpr YCbCr bt601(device::Rgb c) {
  constexpr std::int64_t kTop = 255;  // a channel's largest value
  const std::int64_t r = c.r;
  const std::int64_t g = c.g;
  const std::int64_t b = c.b;
  const std::int64_t luma = 299 * r + 587 * g + 114 * b;  // E'y * 255 * 1000
  return YCbCr{static_cast<std::uint8_t>(16 + rounded_quotient(219 * luma, kTop * 1000)),
               static_cast<std::uint8_t>(128 + rounded_quotient(224 * (1000 * b - luma), kTop * 1772)),
               static_cast<std::uint8_t>(128 + rounded_quotient(224 * (1000 * r - luma), kTop * 1402))};
}

constexpr std::array<YCbCr, 16> bt601_palette() {
  std::array<YCbCr, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = bt601(device::vga_palette[i]);
  return table;
}

inline constexpr std::array<YCbCr, 16> palette_ycbcr = bt601_palette();

// Writes a YUV4MPEG2 stream: uncompressed 8-bit 4:4:4 frames, so every pixel keeps its
// exact colour and no colour bleeds across an edge. Each pixel becomes a scale x scale
// block. It holds one frame widened but not yet heightened (three bytes a pixel times
// the scale), whatever the length.
class Y4mWriter {
 public:
  Y4mWriter(int fps, int scale);

  // The stream header. Returns false on a write error, with errno set.
  bool write_header(FdWriter& out) const;
  // Makes canvas the picture of the frames written next.
  void show(const device::Canvas& canvas);
  // Writes the current picture as count frames. Returns false on a write error.
  bool write_frames(FdWriter& out, std::int64_t count);

 private:
  bool write_frame(FdWriter& out);

  int fps_;
  int scale_;
  device::ChangeTracker changes_;  // what changed since the last picture, converted again
  std::vector<std::uint8_t> planes_;  // Y, then Cb, then Cr, each 640 * scale x 480
};

}  // namespace tools
