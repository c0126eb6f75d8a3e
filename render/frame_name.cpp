/*
 * Builds and recognises the zero-padded names of frame pictures, where padding to a shared width
 * makes name order time order.
 */
#include "render/frame_name.h"

#include <algorithm>
#include <cstdio>

namespace tools {

std::string frame_name(std::int64_t at_ms, int digits) {
  char name[32];
  std::snprintf(name, sizeof name, "%0*lld.png", digits, static_cast<long long>(at_ms));
  return name;
}

int frame_name_digits(std::int64_t last_ms) {
  int n = 1;
  while (last_ms >= 10) last_ms /= 10, ++n;
  return std::max(6, n);
}

bool is_frame_name(const std::string& name) {
  // Five characters are one digit plus ".png", so a bare ".png" is refused.
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
  for (std::size_t i = 0; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace tools
