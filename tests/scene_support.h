#pragma once
// Helpers for the scene tests: the show run up to a scene, the trace read back as calls,
// and a replay of what the calls since the last wait drew.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "device/canvas.h"
#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "device/painter.h"

namespace testing_support {

// Runs what the show runs before `scene` that matters to it: the cyan curtain, and the
// scenes between it and `scene`, which leave their drawing settings behind.
inline void show_before(void scene()) {
  fillaus(3, 13);
  if (scene == nelio) return;
  nelio();
  if (scene == ukko) return;
  ukko();
}

struct Point {
  int x, y;
  friend bool operator==(const Point&, const Point&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << ", " << p.y << ")"; }
};

struct Segment {
  int x1, y1, x2, y2;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// Reads "line x1 y1 x2 y2"; false for every other call.
inline bool parse_line(const std::string& call, Segment& s) {
  const TraceCall c = read_call(call);
  if (!c.is("line", 4) || !c.rest.empty()) return false;
  s = {c.args[0], c.args[1], c.args[2], c.args[3]};
  return true;
}

// Follows a trace call by call: keeps the drawing settings as the calls set them, from
// the defaults of start-up, and draws what is drawn in other colours than the backdrop
// onto `drawn`, whose untouched pixels hold `untouched`. Only the calls the scenes make
// are understood; anything else fails the test.
class Replay {
 public:
  static constexpr std::uint8_t untouched = 0xFF;

  explicit Replay(int backdrop) : backdrop_(backdrop) { clear(); }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void clear() { drawn.fill(untouched); }

  void apply(const std::string& call) {
    const TraceCall t = read_call(call);
    const std::vector<int>& a = t.args;
    Segment s{};
    if (t.is("setcolor", 1)) {
      colour = a[0] & 15;
    } else if (t.is("setfillstyle", 2)) {
      fill = a[0] == 0 ? 0 : a[1] & 15;
    } else if (t.is("setlinestyle", 3)) {
      ASSERT_EQ(a[0], 0) << "only solid lines are replayed";
      width = a[2];
    } else if (t.is("settextstyle", 3)) {
      text_size = a[2];
    } else if (parse_line(call, s)) {
      if (colour != backdrop_) painter_.line(s.x1, s.y1, s.x2, s.y2, pen());
    } else if (t.is("rectangle", 4)) {
      const device::Point corners[] = {{a[0], a[1]}, {a[2], a[1]}, {a[2], a[3]}, {a[0], a[3]}};
      if (colour != backdrop_) painter_.polyline_closed(corners, pen());
    } else if (t.is("bar", 4)) {
      if (fill != backdrop_) painter_.fill_rect(a[0], a[1], a[2], a[3], static_cast<std::uint8_t>(fill));
    } else if (t.is("circle", 3)) {
      if (colour != backdrop_) painter_.circle(a[0], a[1], a[2], width, static_cast<std::uint8_t>(colour));
    } else if (t.is("outtextxy", 2)) {
      const std::size_t open = call.find('"');
      const std::size_t close = call.rfind('"');
      ASSERT_TRUE(open != std::string::npos && close > open) << call;
      if (colour != backdrop_) {
        painter_.text(a[0], a[1], std::string_view(call).substr(open + 1, close - open - 1), text_size,
                      static_cast<std::uint8_t>(colour));
      }
    } else if (call.rfind("fillpoly ", 0) == 0) {
      // The scenes fill only to wipe back to the backdrop.
      EXPECT_TRUE(colour == backdrop_ && fill == backdrop_) << call;
    } else {
      ASSERT_EQ(call.rfind("delay ", 0), 0U) << "unexpected call: " << call;
    }
  }

  device::Canvas drawn;
  int colour = 15;
  int fill = 15;
  int width = 1;
  int text_size = 1;

 private:
  device::Pen pen() const { return {static_cast<std::uint8_t>(colour), width, 0xFFFF}; }

  int backdrop_;
  device::Painter painter_{drawn};
};

}  // namespace testing_support
