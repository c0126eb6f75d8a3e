#pragma once
// What the timed programs of bench/ share: a list of times summed up.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace bench {

struct Spread {
  double median = 0;
  double p99 = 0;
  double max = 0;
};

// The median, the 99th percentile (the nearest rank) and the largest; all 0 for none.
inline Spread spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(v.size())));
  return {v[v.size() / 2], v[std::clamp<std::size_t>(rank, 1, v.size()) - 1], v.back()};
}

}  // namespace bench
