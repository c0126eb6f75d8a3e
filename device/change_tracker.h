#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "device/canvas.h"

namespace device {

// One row's changed pixels, x0 included and x1 not.
struct Span {
  int y;
  int x0;
  int x1;

  friend bool operator==(const Span&, const Span&) = default;
};

// A rectangle of canvas pixels, x0 and y0 included, x1 and y1 not.
struct Box {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  friend bool operator==(const Box&, const Box&) = default;
};

// What a canvas changed since it was last seen. Most waits of the show follow a few
// lines of drawing, so whoever shows or converts the canvas redoes only this. Only the
// rows written since the last update of the same canvas are compared (any row of another
// canvas); each is compared whole, and a changed row is then walked in chunks of kChunkPx
// pixels, each run of changed chunks becoming one span, so the two sides of an outline
// are two short spans rather than one across the inside.
class ChangeTracker {
 public:
  static constexpr int kChunkPx = 32;

  // The spans where canvas differs from the canvas seen last, top row first and left to
  // right within a row; afterwards canvas counts as seen. The first update, and the first
  // after forget(), reports every row whole.
  std::span<const Span> update(const Canvas& canvas);

  // The next update reports the whole canvas (what was shown is lost or unknown).
  void forget() { valid_ = false; }

 private:
  void add_changes(int y, const std::uint8_t* now, std::uint8_t* was);

  Canvas seen_;
  bool valid_ = false;
  std::uint64_t canvas_ = 0;  // the id of the canvas seen last
  std::uint64_t since_ = 0;   // rows of it written in this period or later may differ
  std::vector<Span> spans_;
};

// Every row whole, as the first update reports it: for whoever lost what it showed (a
// new surface, a reset device) and must show the whole canvas again.
std::span<const Span> whole_canvas();

// The smallest box holding every span (empty when there are none).
Box bounds(std::span<const Span> spans);

// Calls f(y) once for each row that holds a span, top to bottom.
template <typename F>
void for_each_row(std::span<const Span> spans, F&& f) {
  int last = -1;
  for (const Span& s : spans) {
    if (s.y != last) f(s.y);
    last = s.y;
  }
}

}  // namespace device
