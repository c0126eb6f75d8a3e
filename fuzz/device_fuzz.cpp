// device_fuzz: libFuzzer drives random sequences of graphics-interface calls with any
// int arguments and checks every drawing call as it goes:
//   - nothing is drawn outside the call's own extent (so nothing wraps to the next row),
//     and every pixel it sets holds one of the colours the call draws in, 0 to 15;
//   - drawn again in other colours it turns exactly the pixels it set before, and drawn
//     once more in its own colours it gives back exactly the picture it made;
//   - a bar sets every pixel of its rectangle on the screen;
//   - with graphics closed nothing is drawn and the call is refused;
//   - every trace line is one line of printable text.
// The sanitizers it is built with catch every bad memory access and undefined operation.
//
// Input: a byte selects a call (its value modulo the number of calls); its arguments
// follow. An int argument is a tag byte: 0x00-0x3F picks one of the values in
// kInteresting, 0x40-0x7F reads an int16 and 0x80-0x9F an int32 from the next bytes
// (little-endian), and 0xA0-0xFF stands for 8 * (tag - 0xA0) - 64, a spot on or near the
// screen. A colour is one byte 0-254, or 255 followed by an int argument. A text is a
// length byte (up to 64) and that many bytes; a polygon a count byte and its points.
// Missing bytes read as 0. fuzz/make-corpus.sh writes the seed corpus in this format.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/canvas.h"
#include "device/tool_controls.h"
#include "device/display.h"
#include "device/graphics.h"

namespace {

using i64 = std::int64_t;
using device::Canvas;

constexpr int kInteresting[] = {
    0,           1,           2,           3,           4,       5,          6,       7,          8,
    9,           10,          11,          12,          13,      15,         16,      -1,         -2,
    -3,          -4,          -8,          -16,         100,     255,        256,     319,        320,
    239,         240,         479,         480,         481,     638,        639,     640,        641,
    -639,        -640,        -479,        -480,        500,     1000,       -1000,   3000,       -3000,
    32767,       32768,       -32768,      -32769,      65535,   65536,      -65536,  46341,      -46341,
    1 << 20,     -(1 << 20),  1 << 30,     -(1 << 30),  INT_MAX, INT_MIN,    INT_MAX - 1, INT_MIN + 1,
    INT_MAX / 2, INT_MIN / 2};
static_assert(std::size(kInteresting) == 64, "one value for each tag 0x00-0x3F");

enum class Op : std::uint8_t {
  setcolor,
  setlinestyle,
  setfillstyle,
  settextstyle,
  outtextxy,
  line,
  rectangle,
  bar,
  fillpoly,
  circle,
  delay,
  errormsg,
  close_or_reopen,
  trace,
  count
};

constexpr std::array<const char*, static_cast<std::size_t>(Op::count)> kOpNames{
    "setcolor", "setlinestyle", "setfillstyle", "settextstyle", "outtextxy", "line",  "rectangle",
    "bar",      "fillpoly",     "circle",       "delay",        "grapherrormsg", "closegraph/initgraph", "set_trace"};

constexpr int kMaxText = 64;
constexpr int kMaxPoints = 64;

struct Call {
  Op op = Op::setcolor;
  int arity = 0;  // how many of a are used
  std::array<int, 4> a{};
  std::string text;
  std::vector<int> points;  // x and y in turn
  bool null_points = false;
};

// Reads the input as described at the top of the file.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  int value() {
    const std::uint8_t tag = byte();
    if (tag < 0x40) return kInteresting[tag];
    if (tag < 0x80) {
      const auto lo = static_cast<std::uint16_t>(byte());
      const auto hi = static_cast<std::uint16_t>(byte());
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    if (tag < 0xA0) {
      std::uint32_t v = 0;
      for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(byte()) << (8 * k);
      return static_cast<int>(v);
    }
    return 8 * (tag - 0xA0) - 64;
  }

  int colour() {
    const std::uint8_t b = byte();
    return b == 0xFF ? value() : b;
  }

  std::string text() {
    const int n = std::min<int>(byte(), kMaxText);
    std::string s;
    for (int k = 0; k < n; ++k) s.push_back(static_cast<char>(byte()));
    return s;
  }

  Call call() {
    Call c;
    c.op = static_cast<Op>(byte() % static_cast<int>(Op::count));
    const auto values = [&](int n) {
      c.arity = n;
      for (int k = 0; k < n; ++k) c.a[k] = value();
    };
    switch (c.op) {
      case Op::setcolor:
        c.arity = 1;
        c.a[0] = colour();
        break;
      case Op::setfillstyle:
        c.arity = 2;
        c.a[0] = value();
        c.a[1] = colour();
        break;
      case Op::setlinestyle:
      case Op::settextstyle:
      case Op::circle:
        values(3);
        break;
      case Op::outtextxy:
        values(2);
        c.text = text();
        break;
      case Op::line:
      case Op::rectangle:
      case Op::bar:
        values(4);
        break;
      case Op::fillpoly: {
        // Counts from -3 to 66; 0xF0 and up pass no points at all with a positive count.
        const std::uint8_t b = byte();
        c.null_points = b >= 0xF0;
        c.arity = 1;
        c.a[0] = c.null_points ? b : b % (kMaxPoints + 3) - 3;
        const int n = c.null_points ? 0 : std::max(c.a[0], 0);
        for (int k = 0; k < 2 * n; ++k) c.points.push_back(value());
        break;
      }
      case Op::delay:
      case Op::errormsg:
        values(1);
        break;
      case Op::close_or_reopen:
      case Op::trace:
      case Op::count:
        break;
    }
    return c;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::string describe(const Call& c) {
  std::string s = kOpNames[static_cast<std::size_t>(c.op)];
  for (int k = 0; k < c.arity; ++k) s += " " + std::to_string(c.a[k]);
  if (c.op == Op::outtextxy) {
    s += " \"";
    for (const char* p = c.text.c_str(); *p != '\0'; ++p) {
      const char ch = *p;
      const auto u = static_cast<unsigned char>(ch);
      if (u >= 0x20 && u < 0x7F && u != '\\' && u != '"') {
        s.push_back(ch);
      } else {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02X", u);
        s += esc;
      }
    }
    s += "\"";
  }
  if (c.op == Op::fillpoly) s += c.null_points ? " (no points)" : "";
  for (const int v : c.points) s += " " + std::to_string(v);
  return s;
}

const std::vector<Call>* g_calls = nullptr;
std::size_t g_at = 0;

// Reports the broken rule with the calls that led to it, and stops: libFuzzer keeps the
// input as a crash.
[[noreturn]] void fail(const char* what, int x = -1, int y = -1) {
  std::fprintf(stderr, "device_fuzz: %s", what);
  if (x >= 0) std::fprintf(stderr, " at pixel (%d, %d)", x, y);
  std::fprintf(stderr, "\ncalls, the last one broke the rule:\n");
  for (std::size_t k = 0; g_calls != nullptr && k <= g_at && k < g_calls->size(); ++k) {
    std::fprintf(stderr, "  %s\n", describe((*g_calls)[k]).c_str());
  }
  std::abort();
}

// The checks below only read memory that is known to be valid and are not code under
// test: they go uninstrumented (and so do the helpers they call, which would otherwise
// not be inlined into them), so that a check of the whole screen costs microseconds.
#define UNCHECKED __attribute__((no_sanitize("address", "undefined", "coverage")))

// The screen rectangle a call may touch: its own extent, clipped. Empty when lo > hi.
struct Box {
  i64 x0, y0, x1, y1;
  Box clipped() const {
    return {std::max<i64>(x0, 0), std::max<i64>(y0, 0), std::min<i64>(x1, Canvas::width - 1),
            std::min<i64>(y1, Canvas::height - 1)};
  }
  bool empty() const { return x0 > x1 || y0 > y1; }
  UNCHECKED bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The colours a call draws in: the outline (pen) and, for fills, the interior.
struct Colours {
  int pen = -1;
  int fill = -1;
  UNCHECKED bool has(int c) const { return c == pen || c == fill; }
};

// What the harness knows of the device's settings, from the calls it made and whether
// the device took them (graphresult).
struct Known {
  bool open = false;
  int colour = 15;  // as passed to setcolor
  int fill_pattern = 1;
  int fill_colour = 15;  // as passed to setfillstyle
  int width = 1;
  int text_size = 1;

  int pen() const { return colour & 15; }
  int fill() const { return fill_pattern == 0 ? 0 : fill_colour & 15; }
};

// Every pixel outside the box is as before; every changed pixel inside holds one of the
// call's colours. Returns whether anything changed.
UNCHECKED bool changes_confined(const Canvas& before, const Canvas& after, const Box& box, const Colours& colours) {
  bool changed = false;
  for (int y = 0; y < Canvas::height; ++y) {
    const std::uint8_t* b = before.row(y);
    const std::uint8_t* a = after.row(y);
    if (std::memcmp(a, b, Canvas::width) == 0) continue;
    changed = true;
    for (int x = 0; x < Canvas::width; ++x) {
      if (a[x] == b[x]) continue;
      if (a[x] > 15) fail("a pixel holds a colour above 15", x, y);
      if (!box.holds(x, y)) fail("a pixel outside the call's extent changed", x, y);
      if (!colours.has(a[x])) fail("a pixel changed to a colour the call does not draw in", x, y);
    }
  }
  return changed;
}

// After a redraw in other colours (s1 -> s2): every pixel the first draw visibly set
// (s0 -> s1) is set again, and every pixel the redraw set held the first draw's colour
// in the same role (outline or interior).
UNCHECKED void same_pixels(const Canvas& s0, const Canvas& s1, const Canvas& s2, const Colours& first,
                           const Colours& second) {
  for (int y = 0; y < Canvas::height; ++y) {
    const std::uint8_t* r0 = s0.row(y);
    const std::uint8_t* r1 = s1.row(y);
    const std::uint8_t* r2 = s2.row(y);
    if (std::memcmp(r0, r1, Canvas::width) == 0 && std::memcmp(r1, r2, Canvas::width) == 0) continue;
    for (int x = 0; x < Canvas::width; ++x) {
      if (r0[x] != r1[x] && r2[x] == r1[x]) fail("drawn again in another colour, a pixel it set is left out", x, y);
      if (r2[x] == r1[x]) continue;
      const bool as_pen = r1[x] == first.pen && r2[x] == second.pen;
      const bool as_fill = r1[x] == first.fill && r2[x] == second.fill;
      if (!as_pen && !as_fill) fail("drawn again in another colour, it sets a pixel it did not set before", x, y);
    }
  }
}

UNCHECKED void filled(const Canvas& canvas, const Box& box, int colour) {
  for (i64 y = box.y0; y <= box.y1; ++y) {
    const std::uint8_t* r = canvas.row(static_cast<int>(y));
    for (i64 x = box.x0; x <= box.x1; ++x) {
      if (r[x] != colour) fail("a bar leaves a pixel of its rectangle unfilled", static_cast<int>(x), static_cast<int>(y));
    }
  }
}

UNCHECKED bool black(const Canvas& canvas) {
  const std::uint8_t* p = canvas.pixels().data();
  std::uint8_t any = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(Canvas::width) * Canvas::height; ++k) any |= p[k];
  return any == 0;
}

// Checks each trace line as the device hands it over.
class TraceChecker final : public device::TraceSink {
 public:
  void call(std::string_view line, const device::CallSource& from) override {
    if (line.empty() || line.back() != '\n') fail("a trace line does not end in a line break");
    if (from.at.line == 0 || from.depth != 0) fail("a call made here is not named by its own line");
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
      const auto u = static_cast<unsigned char>(line[k]);
      if (u < 0x20 || u > 0x7E) fail("a trace line holds a byte that is not printable text");
    }
  }
};

class Harness {
 public:
  void start() {
    device::set_trace(nullptr);
    device::install_display(std::make_unique<device::HeadlessDisplay>());
    int driver = 0;
    int mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != 0 || driver != 9 || mode != 2) fail("start-up on the headless display failed");
    known_ = Known{};
    known_.open = true;
    if (!black(device::screen())) fail("start-up leaves the screen not black");
  }

  void run(const Call& c) {
    switch (c.op) {
      case Op::setcolor:
        graphresult();
        setcolor(c.a[0]);
        if (graphresult() == 0 && known_.open) known_.colour = c.a[0];
        break;
      case Op::setlinestyle:
        graphresult();
        setlinestyle(c.a[0], static_cast<unsigned>(c.a[1]), c.a[2]);
        if (graphresult() == 0 && known_.open) known_.width = c.a[2];
        break;
      case Op::setfillstyle:
        graphresult();
        setfillstyle(c.a[0], c.a[1]);
        if (graphresult() == 0 && known_.open) {
          known_.fill_pattern = c.a[0];
          known_.fill_colour = c.a[1];
        }
        break;
      case Op::settextstyle:
        graphresult();
        settextstyle(c.a[0], c.a[1], c.a[2]);
        if (graphresult() == 0 && known_.open) known_.text_size = c.a[2];
        break;
      case Op::delay:
        // Outside graphics a wait really sleeps; inside it only moves the virtual clock.
        if (known_.open) delay(c.a[0]);
        break;
      case Op::errormsg:
        graphresult();
        if (grapherrormsg(c.a[0]) == nullptr) fail("grapherrormsg gives no text");
        break;
      case Op::close_or_reopen:
        if (known_.open) {
          closegraph();
          known_.open = false;
        } else {
          start();
          device::set_trace(tracing_ ? &checker_ : nullptr);
        }
        break;
      case Op::trace:
        tracing_ = !tracing_;
        device::set_trace(tracing_ ? &checker_ : nullptr);
        break;
      default:
        drawing(c);
        break;
    }
  }

 private:
  // Performs a drawing call with whatever settings the device holds.
  static void draw(const Call& c) {
    switch (c.op) {
      case Op::outtextxy:
        outtextxy(c.a[0], c.a[1], c.text.c_str());
        break;
      case Op::line:
        line(c.a[0], c.a[1], c.a[2], c.a[3]);
        break;
      case Op::rectangle:
        rectangle(c.a[0], c.a[1], c.a[2], c.a[3]);
        break;
      case Op::bar:
        bar(c.a[0], c.a[1], c.a[2], c.a[3]);
        break;
      case Op::fillpoly:
        fillpoly(c.a[0], c.null_points ? nullptr : c.points.data());
        break;
      case Op::circle:
        circle(c.a[0], c.a[1], c.a[2]);
        break;
      default:
        break;
    }
  }

  // The part of the plane a call may draw on, before clipping.
  Box extent(const Call& c) const {
    const i64 h = known_.width == 3 ? 1 : 0;
    const auto span = [&](i64 xa, i64 ya, i64 xb, i64 yb, i64 m) {
      return Box{std::min(xa, xb) - m, std::min(ya, yb) - m, std::max(xa, xb) + m, std::max(ya, yb) + m};
    };
    switch (c.op) {
      case Op::outtextxy: {
        const i64 cell = 8 * i64{std::max(known_.text_size, 1)};
        const auto len = static_cast<i64>(std::strlen(c.text.c_str()));
        return {c.a[0], c.a[1], c.a[0] + len * cell - 1, c.a[1] + cell - 1};
      }
      case Op::line:
      case Op::rectangle:
        return span(c.a[0], c.a[1], c.a[2], c.a[3], h);
      case Op::bar:
        return span(c.a[0], c.a[1], c.a[2], c.a[3], 0);
      case Op::fillpoly: {
        if (c.points.empty()) return {0, 0, -1, -1};
        Box b{c.points[0], c.points[1], c.points[0], c.points[1]};
        for (std::size_t k = 0; k + 1 < c.points.size(); k += 2) {
          b = {std::min<i64>(b.x0, c.points[k]), std::min<i64>(b.y0, c.points[k + 1]),
               std::max<i64>(b.x1, c.points[k]), std::max<i64>(b.y1, c.points[k + 1])};
        }
        return {b.x0 - h, b.y0 - h, b.x1 + h, b.y1 + h};
      }
      case Op::circle: {
        const i64 r = c.a[2] < 0 ? -i64{c.a[2]} : i64{c.a[2]};
        return span(c.a[0], c.a[1], c.a[0], c.a[1], r + h);
      }
      default:
        return {0, 0, -1, -1};
    }
  }

  Colours colours_of(Op op, int pen, int fill) const {
    if (op == Op::bar) return {-1, fill};
    if (op == Op::fillpoly) return {pen, fill};
    return {pen, -1};
  }

  // Sets the device's colours to pen and solid fill, for a redraw.
  static void recolour(int pen, int fill) {
    setcolor(pen);
    setfillstyle(1, fill);
  }

  void drawing(const Call& c) {
    s0_ = device::screen();
    draw(c);
    const Canvas& now = device::screen();
    if (!known_.open) {
      if (graphresult() != -1) fail("a drawing call with graphics closed is not refused");
      if (std::memcmp(now.pixels().data(), s0_.pixels().data(), s0_.pixels().size()) != 0) {
        fail("a drawing call with graphics closed changes the screen");
      }
      return;
    }
    const Box box = extent(c);
    const Colours first = colours_of(c.op, known_.pen(), known_.fill());
    const bool changed = changes_confined(s0_, now, box, first);
    if (c.op == Op::bar && !box.clipped().empty()) filled(now, box.clipped(), first.fill);
    if (!changed) return;

    // Other colours for the redraw, unlike both of the first draw's and each other.
    int pen2 = (known_.pen() + 1 + static_cast<int>(g_at % 13)) & 15;
    while (first.has(pen2)) pen2 = (pen2 + 1) & 15;
    int fill2 = (pen2 + 1) & 15;
    while (first.has(fill2) || fill2 == pen2) fill2 = (fill2 + 1) & 15;
    const Colours second = colours_of(c.op, pen2, fill2);

    s1_ = now;
    recolour(pen2, fill2);
    draw(c);
    same_pixels(s0_, s1_, device::screen(), first, second);

    // Back to the caller's own settings, and the same call gives back the same picture.
    setcolor(known_.colour);
    setfillstyle(known_.fill_pattern, known_.fill_colour);
    draw(c);
    if (std::memcmp(device::screen().pixels().data(), s1_.pixels().data(), s1_.pixels().size()) != 0) {
      fail("drawn again in its own colours, the call does not give back its own picture");
    }
  }

  Known known_;
  bool tracing_ = false;
  TraceChecker checker_;
  Canvas s0_;
  Canvas s1_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  // DEVICE_FUZZ_SHOW=1 lists the calls of each input run, to read a corpus file or a crash.
  static const bool show = std::getenv("DEVICE_FUZZ_SHOW") != nullptr;
  Reader reader(data, size);
  std::vector<Call> calls;
  while (!reader.done()) calls.push_back(reader.call());
  if (show) {
    for (const Call& c : calls) std::fprintf(stderr, "  %s\n", describe(c).c_str());
  }
  g_calls = &calls;
  harness.start();
  for (g_at = 0; g_at < calls.size(); ++g_at) harness.run(calls[g_at]);
  g_calls = nullptr;
  return 0;
}
