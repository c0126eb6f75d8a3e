// The graphics interface on top of the painter and a display: the drawing settings, the
// result code, the call trace, and the hand-over of the canvas at every wait.
#include "device/graphics.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/call_source.h"
#include "device/console.h"
#include "device/tool_controls.h"
#include "device/painter.h"

namespace device {
namespace {

// The driver file that start-up would load; it names itself in messages -3 and -4.
constexpr const char* kDriverFile = "EGAVGA.BGI";

constexpr int code(GraphResult r) { return static_cast<int>(r); }

struct Settings {
  Pen pen;  // lines and outlines; circles take its colour and width, text its colour
  std::uint8_t fill_colour = 15;
  int text_size = 1;
};

// The one device behind the interface.
struct Device {
  Canvas canvas;
  Painter painter{canvas};
  Settings settings;
  std::unique_ptr<Display> installed;
  std::unique_ptr<Display> display;
  GraphResult result = GraphResult::ok;
  TraceSink* trace = nullptr;
#if ORBIFLUX_EXPLAIN
  // Who wrote which pixel, while a sink is set: each drawing call is drawn first on the
  // probe, all zeros, in kMark, which tells every pixel it writes whatever its colours.
  WriteSink* writes = nullptr;
  Canvas probe;
  Painter probe_painter{probe};
  std::vector<PixelWrite> written;
#endif
  std::string line;     // the trace line being built
  std::string message;  // grapherrormsg's buffer
  std::vector<Point> points;

  bool open() const { return display != nullptr; }
};

Device& the_device() {
  static Device d;
  return d;
}

std::uint8_t low4(int colour) { return static_cast<std::uint8_t>(colour & 15); }

#if ORBIFLUX_EXPLAIN
// No colour of the canvas: a probe pixel holding it was written by the call.
constexpr std::uint8_t kMark = 0x80;
#endif

// Draws one call: draw(painter, settings) on the canvas, and with a write sink set also
// on the probe first, to find each pixel it writes and its value before and after.
template <typename Draw>
void paint(Device& d, Draw draw) {
#if !ORBIFLUX_EXPLAIN
  draw(d.painter, d.settings);
#else
  if (d.writes == nullptr) {
    draw(d.painter, d.settings);
    return;
  }
  Settings marked = d.settings;
  marked.pen.colour = kMark;
  marked.fill_colour = kMark;
  const std::uint64_t period = d.probe.look();
  draw(d.probe_painter, marked);
  d.written.clear();
  for (int y = 0; y < Canvas::height; ++y) {
    if (d.probe.written(y) < period) continue;
    const std::uint8_t* row = std::as_const(d.probe).row(y);
    const std::uint8_t* before = std::as_const(d.canvas).row(y);
    bool any = false;
    for (int x = 0; x < Canvas::width; ++x) {
      if (row[x] != kMark) continue;
      d.written.push_back({static_cast<std::uint32_t>(y * Canvas::width + x), before[x], 0});
      any = true;
    }
    if (any) std::fill_n(d.probe.row(y), Canvas::width, std::uint8_t{0});
  }
  draw(d.painter, d.settings);
  const std::span<const std::uint8_t> after = std::as_const(d.canvas).pixels();
  for (PixelWrite& w : d.written) w.after = after[w.at];
  d.writes->wrote(d.written);
#endif
}

// Builds one trace line: the call's name, then each argument after a space.
class TraceLine {
 public:
  TraceLine(Device& d, const char* name, const device::CodeLine& from)
      : d_(d.trace != nullptr ? &d : nullptr), from_(from) {
    if (d_ == nullptr) return;
    d_->line.assign(name);
  }
  TraceLine(const TraceLine&) = delete;
  TraceLine& operator=(const TraceLine&) = delete;
  ~TraceLine() {
    if (d_ == nullptr) return;
    d_->line.push_back('\n');
    d_->trace->call(d_->line, device::source_of(from_));
  }
  template <typename T>
  TraceLine& operator<<(T value) {
    if (d_ == nullptr) return *this;
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    d_->line.push_back(' ');
    d_->line.append(buf.data(), end);
    return *this;
  }
  // Keeps the trace one line a call whatever the text holds: a quote or a backslash gets
  // a backslash before it, and a byte outside printable ASCII is written \xHH.
  TraceLine& quoted(const char* text) {
    if (d_ == nullptr) return *this;
    static constexpr char kHex[] = "0123456789ABCDEF";
    d_->line.append(" \"");
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\') {
        d_->line.push_back('\\');
        d_->line.push_back(static_cast<char>(c));
      } else if (c < 0x20 || c > 0x7E) {
        d_->line.append("\\x").push_back(kHex[c >> 4]);
        d_->line.push_back(kHex[c & 15]);
      } else {
        d_->line.push_back(static_cast<char>(c));
      }
    }
    d_->line.push_back('"');
    return *this;
  }

 private:
  Device* d_;
  device::CodeLine from_;
};

// Drawing needs an open device; otherwise the call only records the error.
Device* drawing() {
  Device& d = the_device();
  if (!d.open()) {
    d.result = GraphResult::not_installed;
    return nullptr;
  }
  return &d;
}

}  // namespace

void install_display(std::unique_ptr<Display> display) { the_device().installed = std::move(display); }

void set_trace(TraceSink* sink) { the_device().trace = sink; }

#if ORBIFLUX_EXPLAIN
void set_write_sink(WriteSink* sink) { the_device().writes = sink; }
#endif

const Canvas& screen() { return the_device().canvas; }

DeviceState DeviceState::of_device() {
  const Device& d = the_device();
  const Settings& s = d.settings;
  return {d.canvas, s.pen.colour, s.pen.width, s.pen.pattern, s.fill_colour, s.text_size, d.result};
}

void DeviceState::restore() const {
  Device& d = the_device();
  d.canvas = canvas;
  d.settings.pen = Pen{colour, line_width, line_pattern};
  d.settings.fill_colour = fill_colour;
  d.settings.text_size = text_size;
  d.result = result;
}

}  // namespace device

using device::Device;
using device::TraceLine;

void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
  device::prepare_console();
  Device& d = device::the_device();
  if (d.open()) closegraph();
  // Only the VGA's 640 x 480 mode exists here: detection (0) or asking for it (9, 2).
  const int asked = graphdriver != nullptr ? *graphdriver : 0;
  GraphResult result = GraphResult::ok;
  if (asked != 0 && asked != 9) {
    result = GraphResult::not_detected;
  } else if (asked == 9 && (graphmode == nullptr || *graphmode != 2)) {
    result = GraphResult::invalid_mode;
  } else {
    std::unique_ptr<device::Display> display =
        d.installed ? std::move(d.installed) : device::make_platform_display();
    result = display ? display->open() : GraphResult::not_detected;
    if (result == GraphResult::ok) d.display = std::move(display);
  }
  d.result = result;
  if (result != GraphResult::ok) {
    if (graphdriver != nullptr) *graphdriver = device::code(result);
    return;
  }
  if (graphdriver != nullptr) *graphdriver = 9;
  if (graphmode != nullptr) *graphmode = 2;
  d.canvas = device::Canvas{};
  d.settings = device::Settings{};
}

int graphresult() {
  Device& d = device::the_device();
  const GraphResult result = d.result;
  d.result = GraphResult::ok;
  return device::code(result);
}

const char* grapherrormsg(int errorcode) {
  using device::code;
  std::string& m = device::the_device().message;
  // A text for every code the interface knows; the named ones are those this device gives.
  switch (errorcode) {
    case code(GraphResult::ok): m = "No error"; break;
    case code(GraphResult::not_installed): m = "(BGI) graphics not installed"; break;
    case code(GraphResult::not_detected): m = "Graphics hardware not detected"; break;
    case -3: m = std::string("Device driver file not found (") + device::kDriverFile + ")"; break;
    case -4: m = std::string("Invalid device driver file (") + device::kDriverFile + ")"; break;
    case code(GraphResult::no_memory): m = "Not enough memory to load driver"; break;
    case -6: m = "Out of memory in scan fill"; break;
    case -7: m = "Out of memory in flood fill"; break;
    // The built-in font is the only one, so no font file is ever looked for.
    case -8: m = "Font file not found ()"; break;
    case -9: m = "Not enough memory to load font"; break;
    case code(GraphResult::invalid_mode): m = "Invalid graphics mode for selected driver"; break;
    case code(GraphResult::error): m = "Graphics error"; break;
    case -12: m = "Graphics I/O error"; break;
    case -13: m = "Invalid font file ()"; break;
    case -14: m = "Invalid font number"; break;
    case -16: m = "Invalid Printer Initialize"; break;
    case -17: m = "Printer Module Not Linked"; break;
    case -18: m = "Invalid File Version Number"; break;
    default:
      // Codes are 16-bit quantities, shown without sign: -15 reads 65521.
      m = "Graphics error (" + std::to_string(static_cast<std::uint16_t>(errorcode)) + ")";
      break;
  }
  return m.c_str();
}

void closegraph() {
  Device& d = device::the_device();
  if (!d.open()) return;
  d.display->close();
  d.display.reset();
}

void setcolor(int color, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "setcolor", from) << color;
  d->settings.pen.colour = device::low4(color);
}

void setlinestyle(int linestyle, unsigned upattern, int thickness, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "setlinestyle", from) << linestyle << upattern << thickness;
  // Dotted, dash-dot and dashed, one bit a pixel along the line, bit 15 first.
  static constexpr std::array<std::uint16_t, 4> kStyles{0xFFFF, 0xCCCC, 0xFE38, 0xF0F0};
  if (linestyle < 0 || linestyle > 4 || (thickness != 1 && thickness != 3)) {
    d->result = GraphResult::error;
    return;
  }
  d->settings.pen.pattern =
      linestyle == 4 ? static_cast<std::uint16_t>(upattern) : kStyles[static_cast<std::size_t>(linestyle)];
  d->settings.pen.width = thickness;
}

void setfillstyle(int pattern, int color, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "setfillstyle", from) << pattern << color;
  if (pattern < 0 || pattern > 12) {
    d->result = GraphResult::error;
    return;
  }
  d->settings.fill_colour = pattern == 0 ? 0 : device::low4(color);
}

void settextstyle(int font, int direction, int charsize, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "settextstyle", from) << font << direction << charsize;
  d->settings.text_size = charsize;
}

void outtextxy(int x, int y, const char* textstring, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  (TraceLine(*d, "outtextxy", from) << x << y).quoted(textstring);
  if (textstring == nullptr) return;
  device::paint(*d, [&](device::Painter& p, const device::Settings& s) { p.text(x, y, textstring, s.text_size, s.pen.colour); });
}

void line(int x1, int y1, int x2, int y2, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "line", from) << x1 << y1 << x2 << y2;
  device::paint(*d, [&](device::Painter& p, const device::Settings& s) { p.line(x1, y1, x2, y2, s.pen); });
}

void rectangle(int left, int top, int right, int bottom, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "rectangle", from) << left << top << right << bottom;
  const std::array<device::Point, 4> corners{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
  device::paint(*d, [&](device::Painter& p, const device::Settings& s) { p.polyline_closed(corners, s.pen); });
}

void bar(int left, int top, int right, int bottom, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "bar", from) << left << top << right << bottom;
  device::paint(*d, [&](device::Painter& p, const device::Settings& s) { p.fill_rect(left, top, right, bottom, s.fill_colour); });
}

void fillpoly(int numpoints, const int* polypoints, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  // Counted in size_t: twice a count near INT_MAX does not fit an int.
  const std::size_t n = polypoints != nullptr ? static_cast<std::size_t>(std::max(numpoints, 0)) : 0;
  {
    TraceLine t(*d, "fillpoly", from);
    t << numpoints;
    for (std::size_t k = 0; k < 2 * n; ++k) t << polypoints[k];
  }
  if (n == 0) return;
  d->points.clear();
  for (std::size_t k = 0; k < n; ++k) d->points.push_back({polypoints[2 * k], polypoints[2 * k + 1]});
  device::paint(*d, [&](device::Painter& p, const device::Settings& s) {
    p.fill_polygon(d->points, s.fill_colour);
    p.polyline_closed(d->points, s.pen);
  });
}

void circle(int x, int y, int radius, device::CodeLine from) {
  Device* d = device::drawing();
  if (d == nullptr) return;
  TraceLine(*d, "circle", from) << x << y << radius;
  device::paint(*d, [&](device::Painter& p, const device::Settings& s) { p.circle(x, y, radius, s.pen.width, s.pen.colour); });
}

void delay(int ms, device::CodeLine from) {
  Device& d = device::the_device();
  const int wait = std::max(ms, 0);
  if (!d.open()) {
    // Outside graphics a wait is just a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    return;
  }
  TraceLine(d, "delay", from) << ms;
  if (!d.display->delay(d.canvas, wait)) {
    // The viewer closed the window: the show ends here, as an interrupted program.
    closegraph();
    std::exit(130);
  }
}
