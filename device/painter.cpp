#include "device/painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "device/font8x8.h"

namespace device {
namespace {

// Coordinates are any int, so differences need 33 bits and their products up to 66:
// the range arithmetic below is done in 128 bits, the per-pixel stepping in 64.
__extension__ typedef __int128 i128;  // NOLINT(modernize-use-using): __extension__ takes no alias
using i64 = std::int64_t;

constexpr int W = Canvas::width;
constexpr int H = Canvas::height;

i128 ceil_div(i128 a, i128 b) {  // b > 0
  const i128 q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Each primitive notes the rows it writes once, as one run, rather than span by span:
// notes rows y0 to y1 (y0 <= y1, on screen) and returns the start of row 0, the rows at
// steps of W, to write them through.
inline std::uint8_t* noted_rows(Canvas& c, i64 y0, i64 y1) {
  return c.rows(static_cast<int>(y0), static_cast<int>(y1)) - y0 * W;
}

// Writes colour over columns [x0, x1] of row y of screen (the start of row 0); callers
// must clip and note the row.
inline void put_span(std::uint8_t* screen, i64 y, i64 x0, i64 x1, std::uint8_t colour) {
  std::memset(screen + y * W + x0, colour, static_cast<std::size_t>(x1 - x0 + 1));
}

// A line is walked along its major axis u, from the end with the smaller u. At step i
// (0 to du) the minor offset is q(i) = floor((2*i*a + du) / (2*du)) with a = |dv|: the
// nearest minor coordinate, half-way cases rounded away from the start. q never falls,
// so the steps whose minor coordinate lies in a range form one interval, found here by
// inverting q; that is how a line is clipped once, exactly, whatever its length.
struct Slope {
  i64 du;  // >= 0
  i64 a;   // 0 <= a <= du
};

constexpr i128 kNoStep = (static_cast<i128>(1) << 100);

// First step i with q(i) >= k.
i128 first_step_at_least(const Slope& s, i128 k) {
  if (k <= 0) return 0;
  if (s.a == 0) return kNoStep;
  return ceil_div((2 * k - 1) * s.du, 2 * static_cast<i128>(s.a));
}

// Last step i with q(i) <= k.
i128 last_step_at_most(const Slope& s, i128 k) {
  if (k < 0) return -1;
  if (s.a == 0) return s.du;
  return ceil_div((2 * k + 1) * s.du, 2 * static_cast<i128>(s.a)) - 1;
}

// Steps whose minor coordinate v0 + sv * q(i) lies in [lo, hi].
std::pair<i128, i128> steps_within(const Slope& s, i64 v0, int sv, i64 lo, i64 hi) {
  if (sv > 0) return {first_step_at_least(s, i128{lo} - v0), last_step_at_most(s, i128{hi} - v0)};
  return {first_step_at_least(s, i128{v0} - hi), last_step_at_most(s, i128{v0} - lo)};
}

// The walk's position: minor coordinate v at step i, with the remainder of q's division.
struct Walk {
  i64 v;
  i64 rem;
};

template <bool XMajor, bool Solid>
void walk_line(Canvas& canvas, i64 u0, i64 v0, i64 du, i64 dv, const Pen& pen) {
  constexpr i64 umax = XMajor ? W - 1 : H - 1;
  constexpr i64 vmax = XMajor ? H - 1 : W - 1;
  const int sv = dv < 0 ? -1 : 1;
  const Slope s{du, dv < 0 ? -dv : dv};
  const int h = pen.width == 3 ? 1 : 0;

  // Steps on screen along u, and with any of the 1 or 3 minor pixels on screen.
  i128 ilo = std::max<i128>(0, -i128{u0});
  i128 ihi = std::min<i128>(du, i128{umax} - u0);
  const auto [vlo, vhi] = steps_within(s, v0, sv, -h, vmax + h);
  ilo = std::max(ilo, vlo);
  ihi = std::min(ihi, vhi);
  if (ilo > ihi) return;
  // Steps whose whole width is on screen need no clipping at all.
  auto [jlo, jhi] = steps_within(s, v0, sv, h, vmax - h);
  jlo = std::max(jlo, ilo);
  jhi = std::min(jhi, ihi);

  const i64 two_du = du > 0 ? 2 * du : 1;
  const i64 two_a = 2 * s.a;
  // The walk's minor coordinate at step k is v0 + sv * (at(k) / two_du), at(k) taken in
  // the type of k: 64 bits hold it on lines shorter than 2^31 steps.
  const auto at = [&](auto k) { return 2 * k * s.a + du; };
  const bool short_line = du < (i64{1} << 31);
  const i128 n = at(ilo);
  Walk w{v0 + sv * static_cast<i64>(n / two_du), static_cast<i64>(n % two_du)};
  i64 i = static_cast<i64>(ilo);
  const auto lit = [&](i64 step) { return Solid || ((pen.pattern >> (15 - (step & 15))) & 1U) != 0; };
  const auto advance = [&] {
    w.rem += two_a;
    if (w.rem >= two_du) {
      w.rem -= two_du;
      w.v += sv;
    }
  };
  const std::uint8_t colour = pen.colour;

  // The walk steps from row to row by pointer: the rows that steps i to last (i <= last)
  // can write, clipped to the screen, are noted first. Returns the start of row 0.
  const auto walked_rows = [&](i64 last) {
    i64 top = u0 + i;
    i64 bottom = u0 + last;
    if constexpr (XMajor) {
      const i64 v_last = v0 + sv * (short_line ? at(last) / two_du : static_cast<i64>(at(i128{last}) / two_du));
      top = std::max<i64>(std::min(w.v, v_last) - h, 0);
      bottom = std::min<i64>(std::max(w.v, v_last) + h, H - 1);
    }
    return noted_rows(canvas, top, bottom);
  };
  // Steps near the screen's minor edges: each step's minor span is clipped.
  const auto edge = [&](i64 last) {
    if (i > last) return;
    std::uint8_t* const screen = walked_rows(last);
    for (; i <= last; ++i, advance()) {
      if (!lit(i)) continue;
      const i64 lo = std::max<i64>(w.v - h, 0);
      const i64 hi = std::min<i64>(w.v + h, vmax);
      const i64 u = u0 + i;
      if constexpr (XMajor) {
        for (i64 v = lo; v <= hi; ++v) screen[v * W + u] = colour;
      } else {
        put_span(screen, u, lo, hi, colour);
      }
    }
  };
  // Steps whose minor span lies wholly on screen: straight writes along the walk.
  const auto inside = [&](i64 last) {
    constexpr i64 along = XMajor ? 1 : W;   // pointer step per u
    constexpr i64 across = XMajor ? W : 1;  // pointer step per v
    std::uint8_t* p = walked_rows(last) + (XMajor ? w.v * W + (u0 + i) : (u0 + i) * W + w.v);
    const i64 step_v = sv * across;
    for (; i <= last; ++i, p += along) {
      if (lit(i)) {
        p[0] = colour;
        if (h != 0) {
          p[-across] = colour;
          p[across] = colour;
        }
      }
      w.rem += two_a;
      if (w.rem >= two_du) {
        w.rem -= two_du;
        w.v += sv;
        p += step_v;
      }
    }
  };

  if (jlo > jhi) {
    edge(static_cast<i64>(ihi));
    return;
  }
  edge(static_cast<i64>(jlo) - 1);
  inside(static_cast<i64>(jhi));
  edge(static_cast<i64>(ihi));
}

// Largest x >= 0 with x * x <= n.
i64 isqrt(i64 n) {
  auto r = static_cast<i64>(std::sqrt(static_cast<double>(n)));
  while (r > 0 && r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// The disc of radius k is every pixel offset (x, y) with x^2 + y^2 <= k^2 + k, that is
// within k + 1/2 of the centre (to the nearest integer). Its half-width in row dy, asked
// for row after row moving in towards the centre:
class DiscRows {
 public:
  explicit DiscRows(i64 k) : k_(k), limit_(k < 0 ? -1 : k * k + k) {}

  // Largest x with x^2 + dy^2 inside the disc, or -1 where the row misses it.
  i64 half_width(i64 dy) {
    if (k_ < 0 || dy > k_) return last_ = -1;
    const i64 room = limit_ - dy * dy;
    // Widths only grow inwards, mostly by a step or two; near the top of the disc they
    // grow fast and a square root is quicker.
    if (last_ >= 0 && last_ * last_ <= room) {
      i64 x = last_;
      for (int tries = 0; tries < 4; ++tries, ++x) {
        if ((x + 1) * (x + 1) > room) return last_ = x;
      }
    }
    return last_ = isqrt(room);
  }

 private:
  i64 k_;
  i64 limit_;
  i64 last_ = -1;
};

// Writes columns [x0, x1] of a row, clipped to the screen's width. Circle spans are
// mostly a pixel or two long, too short to be worth a call to memset.
inline void ring_row(std::uint8_t* row, i64 x0, i64 x1, std::uint8_t colour) {
  x0 = std::max<i64>(x0, 0);
  x1 = std::min<i64>(x1, W - 1);
  if (x1 - x0 > 16) {
    std::memset(row + x0, colour, static_cast<std::size_t>(x1 - x0 + 1));
    return;
  }
  for (i64 x = x0; x <= x1; ++x) row[x] = colour;
}

// Writes rows [y0, y1] of column x of screen (the start of row 0), clipped to the
// screen's height.
inline void ring_column(std::uint8_t* screen, i64 x, i64 y0, i64 y1, std::uint8_t colour) {
  y0 = std::max<i64>(y0, 0);
  y1 = std::min<i64>(y1, H - 1);
  if (y0 > y1) return;
  std::uint8_t* p = screen + y0 * W + x;
  for (i64 y = y0; y <= y1; ++y, p += W) *p = colour;
}

}  // namespace

void Painter::line(int x1, int y1, int x2, int y2, const Pen& pen) {
  i64 ax = x1, ay = y1, bx = x2, by = y2;
  const i64 dx = bx > ax ? bx - ax : ax - bx;
  const i64 dy = by > ay ? by - ay : ay - by;
  const bool solid = pen.pattern == 0xFFFF;
  if (dx >= dy) {
    if (ax > bx) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    if (solid) {
      walk_line<true, true>(canvas_, ax, ay, bx - ax, by - ay, pen);
    } else {
      walk_line<true, false>(canvas_, ax, ay, bx - ax, by - ay, pen);
    }
  } else {
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    if (solid) {
      walk_line<false, true>(canvas_, ay, ax, by - ay, bx - ax, pen);
    } else {
      walk_line<false, false>(canvas_, ay, ax, by - ay, bx - ax, pen);
    }
  }
}

void Painter::polyline_closed(std::span<const Point> points, const Pen& pen) {
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Point a = points[k];
    const Point b = points[(k + 1) % points.size()];
    line(a.x, a.y, b.x, b.y, pen);
  }
}

void Painter::fill_rect(int left, int top, int right, int bottom, std::uint8_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int x0 = std::max(left, 0);
  const int x1 = std::min(right, W - 1);
  const int y0 = std::max(top, 0);
  const int y1 = std::min(bottom, H - 1);
  if (x0 > x1 || y0 > y1) return;
  std::uint8_t* const screen = noted_rows(canvas_, y0, y1);
  for (int y = y0; y <= y1; ++y) put_span(screen, y, x0, x1, colour);
}

void Painter::fill_polygon(std::span<const Point> points, std::uint8_t colour) {
  if (points.size() < 3) return;
  i64 ymin = points[0].y, ymax = points[0].y;
  for (const Point& p : points) {
    ymin = std::min<i64>(ymin, p.y);
    ymax = std::max<i64>(ymax, p.y);
  }
  // Row y is sampled along y + 1/2, so rows ymin to ymax - 1 can hold interior.
  const i64 y0 = std::max<i64>(ymin, 0);
  const i64 y1 = std::min<i64>(ymax - 1, H - 1);
  if (y0 > y1) return;

  std::uint8_t* const screen = noted_rows(canvas_, y0, y1);
  for (i64 y = y0; y <= y1; ++y) {
    crossings_.clear();
    for (std::size_t k = 0; k < points.size(); ++k) {
      Point a = points[k];
      Point b = points[(k + 1) % points.size()];
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      if (y < a.y || y >= b.y) continue;
      // The edge meets the row's centre line at X = xa + (y + 1/2 - ya) * dx / dy; the
      // pixels whose centres lie in [X_left, X_right) are filled, so what is kept is
      // ceil(X - 1/2), in exact integers.
      const i128 ey = i128{b.y} - a.y;
      const i128 num = 2 * i128{a.x} * ey + (2 * (i128{y} - a.y) + 1) * (i128{b.x} - a.x) - ey;
      const i128 c = ceil_div(num, 2 * ey);
      crossings_.push_back(static_cast<i64>(std::clamp<i128>(c, -1, W + 1)));
    }
    std::sort(crossings_.begin(), crossings_.end());
    for (std::size_t k = 0; k + 1 < crossings_.size(); k += 2) {
      const i64 x0 = std::max<i64>(crossings_[k], 0);
      const i64 x1 = std::min<i64>(crossings_[k + 1] - 1, W - 1);
      if (x0 <= x1) put_span(screen, y, x0, x1, colour);
    }
  }
}

void Painter::circle(int cx, int cy, int radius, int width, std::uint8_t colour) {
  const i64 k = radius < 0 ? -i64{radius} : i64{radius};
  const int h = width == 3 ? 1 : 0;
  const i64 reach = k + h;
  const i64 x = cx;
  const i64 y = cy;
  if (y - reach > H - 1 || y + reach < 0 || x - reach > W - 1 || x + reach < 0) return;

  // Row d above and below the centre holds the pixels with a(d) <= |x| <= b(d). The
  // shape is the same when turned a quarter, so only the part of each row with |x| <= d
  // is walked, from the top of the circle inwards until a(d) passes d, and the columns
  // d left and right of the centre are the same spans turned. That covers the circle in
  // eighths, each pixel a span write.
  //
  // Every row the walk writes at distance d lies within d of the centre row, and d only
  // falls: the rows within the first d that draws are noted then, for the whole circle.
  std::uint8_t* screen = nullptr;  // the start of row 0, once noted
  const auto eighths = [&](i64 d, i64 a, i64 b) {
    if (screen == nullptr) {
      const i64 top = std::max<i64>(y - d, 0);
      const i64 bottom = std::min<i64>(y + d, H - 1);
      if (top > bottom) return false;  // nor will anything nearer the centre
      screen = noted_rows(canvas_, top, bottom);
    }
    const i64 c = std::min(b, d);
    for (const i64 row : {y - d, y + d}) {
      if (row >= 0 && row < H) {
        std::uint8_t* p = screen + row * W;
        ring_row(p, x + a, x + c, colour);
        ring_row(p, x - c, x - a, colour);
      }
    }
    for (const i64 col : {x - d, x + d}) {
      if (col >= 0 && col < W) {
        ring_column(screen, col, y + a, y + c, colour);
        ring_column(screen, col, y - c, y - a, colour);
      }
    }
    return true;
  };

  // Only distances d at which a row or a column of the screen is met can show anything:
  // up to four stretches of d, walked from the outside in.
  std::array<std::pair<i64, i64>, 4> reach_of{{{y - (H - 1), y}, {-y, (H - 1) - y}, {x - (W - 1), x}, {-x, (W - 1) - x}}};
  for (auto& [lo, hi] : reach_of) {
    lo = std::max<i64>(lo, 0);
    hi = std::min(hi, reach);
  }
  std::sort(reach_of.begin(), reach_of.end(), [](const auto& l, const auto& r) { return l.second > r.second; });

  DiscRows outer(k + h);
  DiscRows inner(h != 0 ? k - 2 : -1);
  i64 done_below = reach + 1;  // every d from here up has been walked
  for (const auto& [lo, hi_in] : reach_of) {
    const i64 hi = std::min(hi_in, done_below - 1);
    if (lo > hi) continue;
    done_below = lo;
    if (h == 0) {
      // A thin circle is the rim of its disc: the disc's pixels that have a neighbour
      // outside it above, below or beside them. Moving outwards that is the neighbour in
      // the next row, so a row's rim starts just beyond the next row's width.
      i64 next = outer.half_width(hi + 1);
      for (i64 d = hi; d >= lo; --d) {
        const i64 w = outer.half_width(d);
        const i64 a = std::min(next, w - 1) + 1;
        if (a > d || !eighths(d, a, w)) return;
        next = w;
      }
    } else {
      // A ring 3 pixels wide: its outer disc less the disc 3 pixels smaller.
      for (i64 d = hi; d >= lo; --d) {
        const i64 a = inner.half_width(d) + 1;
        if (a > d || !eighths(d, a, outer.half_width(d))) return;
      }
    }
  }
}

void Painter::text(int x, int y, std::string_view text, int size, std::uint8_t colour) {
  const i64 s = std::max(size, 1);
  const i64 cell = 8 * s;
  const i64 y_top = y;
  if (y_top > H - 1 || y_top + cell - 1 < 0 || text.empty()) return;
  // Cells that lie wholly left of the screen are skipped without being looked at.
  i64 first = 0;
  if (x < 0) first = (-i64{x}) / cell;
  if (first >= static_cast<i64>(text.size()) || x + first * cell > W - 1) return;  // no cell on screen
  // Every row of the cells on screen is noted, a glyph's blank rows too.
  const i64 row_lo = std::max<i64>(y_top, 0);
  const i64 row_hi = std::min<i64>(y_top + cell - 1, H - 1);
  std::uint8_t* const screen = noted_rows(canvas_, row_lo, row_hi);
  for (auto idx = static_cast<std::size_t>(first); idx < text.size(); ++idx) {
    const i64 cx = i64{x} + static_cast<i64>(idx) * cell;
    if (cx > W - 1) break;
    const Glyph& g = glyph(static_cast<unsigned char>(text[idx]));
    for (int gy = 0; gy < 8; ++gy) {
      const std::uint8_t bits = g[gy];
      if (bits == 0) continue;
      const i64 y0 = std::max(y_top + gy * s, row_lo);
      const i64 y1 = std::min(y_top + (gy + 1) * s - 1, row_hi);
      if (y0 > y1) continue;
      // Each run of set bits becomes one span, repeated on the block's s rows.
      for (int bit = 0; bit < 8;) {
        if ((bits & (0x80U >> bit)) == 0) {
          ++bit;
          continue;
        }
        int end = bit;
        while (end < 8 && (bits & (0x80U >> end)) != 0) ++end;
        const i64 x0 = std::max<i64>(cx + bit * s, 0);
        const i64 x1 = std::min<i64>(cx + end * s - 1, W - 1);
        if (x0 <= x1) {
          for (i64 yy = y0; yy <= y1; ++yy) put_span(screen, yy, x0, x1, colour);
        }
        bit = end;
      }
    }
  }
}

}  // namespace device
