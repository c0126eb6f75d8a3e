#include "common/region.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace tools {
namespace {

// count whole numbers from 0 to max, each after the one before and its separator;
// nullopt unless the text is exactly that.
template <std::size_t count>
std::optional<std::array<int, count>> numbers(std::string_view text, char separator, int max) {
  std::array<int, count> values{};
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (p == end || *p != separator) return std::nullopt;
      ++p;
    }
    // from_chars takes a sign; a region has none.
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    const auto [next, ec] = std::from_chars(p, end, values[i]);
    if (ec != std::errc() || values[i] > max) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  return values;
}

}  // namespace

std::optional<Region> parse_region(std::string_view text) {
  const auto v = numbers<4>(text, ',', device::Canvas::width);
  if (!v) return std::nullopt;
  const Region r{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
  if (r.width < 1 || r.height < 1) return std::nullopt;
  if (r.x + r.width > device::Canvas::width || r.y + r.height > device::Canvas::height) return std::nullopt;
  return r;
}

std::optional<PixelSize> parse_size(std::string_view text) {
  const auto v = numbers<2>(text, 'x', device::Canvas::width);
  if (!v) return std::nullopt;
  const PixelSize s{(*v)[0], (*v)[1]};
  if (s.width < 1 || s.height < 1 || s.height > device::Canvas::height) return std::nullopt;
  return s;
}

}  // namespace tools
