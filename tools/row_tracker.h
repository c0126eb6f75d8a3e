#pragma once
#include <algorithm>
#include <cstdint>

#include "canvas.h"

namespace tools {

// Tells which rows of a canvas differ from the canvas it saw last, so a converter redoes
// only those: most waits of the show change a few rows of the screen.
class RowTracker {
 public:
  // Calls convert_row(y) for every row that changed since the last call (all rows the
  // first time) and remembers the canvas.
  template <typename ConvertRow>
  void update(const device::Canvas& canvas, ConvertRow&& convert_row) {
    for (int y = 0; y < device::Canvas::height; ++y) {
      std::uint8_t* seen = last_.row(y);
      const std::uint8_t* now = canvas.row(y);
      if (!first_ && std::equal(now, now + device::Canvas::width, seen)) continue;
      std::copy(now, now + device::Canvas::width, seen);
      convert_row(y);
    }
    first_ = false;
  }

 private:
  device::Canvas last_;
  bool first_ = true;
};

}  // namespace tools
