#include "common/shrink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tools {
namespace {

double to_linear(std::uint8_t level) {
  const double v = level / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint8_t to_srgb(double linear) {
  const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

struct Share {
  int source;  // a column (or row) of the canvas
  int weight;  // how much of it falls in the output pixel, in 1/out parts of a pixel
};

// For each of out pixels along a span of in canvas pixels from first: the canvas pixels
// it covers and by how much. Measured in 1/out of a canvas pixel, canvas pixel s spans
// [s * out, (s + 1) * out) and output pixel i spans [i * in, (i + 1) * in), so every
// weight is a whole number and each output pixel's weights add up to in.
std::vector<std::vector<Share>> shares(int first, int in, int out) {
  std::vector<std::vector<Share>> result(static_cast<std::size_t>(out));
  for (int i = 0; i < out; ++i) {
    const long long lo = static_cast<long long>(i) * in;
    const long long hi = lo + in;
    for (auto s = static_cast<int>(lo / out); static_cast<long long>(s) * out < hi; ++s) {
      const long long overlap = std::min(hi, (s + 1LL) * out) - std::max(lo, static_cast<long long>(s) * out);
      if (overlap > 0) result[static_cast<std::size_t>(i)].push_back({first + s, static_cast<int>(overlap)});
    }
  }
  return result;
}

}  // namespace

RgbImage shrink(const device::Canvas& canvas, const Region& region, int width, int height) {
  std::array<std::array<double, 3>, 16> linear{};
  for (std::size_t c = 0; c < linear.size(); ++c) {
    linear[c] = {to_linear(device::vga_palette[c].r), to_linear(device::vga_palette[c].g),
                 to_linear(device::vga_palette[c].b)};
  }
  const auto columns = shares(region.x, region.width, width);
  const auto rows = shares(region.y, region.height, height);
  const double total = static_cast<double>(region.width) * region.height;

  RgbImage image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (const auto& row_shares : rows) {
    for (const auto& column_shares : columns) {
      std::array<double, 3> sum{};
      for (const Share& r : row_shares) {
        const std::uint8_t* row = canvas.row(r.source);
        for (const Share& c : column_shares) {
          const auto& colour = linear[row[c.source] & 15];
          const double weight = static_cast<double>(r.weight) * c.weight;
          for (std::size_t k = 0; k < 3; ++k) sum[k] += weight * colour[k];
        }
      }
      image.pixels.push_back({to_srgb(sum[0] / total), to_srgb(sum[1] / total), to_srgb(sum[2] / total)});
    }
  }
  return image;
}

}  // namespace tools
