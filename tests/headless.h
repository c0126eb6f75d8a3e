#pragma once
// Runs the show's routines the way a viewer would see them, but on a virtual clock: a
// fresh device after start-up, every interface call recorded, and a hook at every wait.
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/canvas.h"
#include "device/tool_controls.h"
#include "device/display.h"
#include "device/graphics.h"
#include "ORBIFLUX/orbiflux.h"
#include "tests/test_picture.h"

namespace testing_support {

class Headless final : public device::TraceSink, public device::FrameSink {
 public:
  using OnDelay = std::function<void(const device::Canvas& canvas, std::int64_t start_ms, int ms)>;

  explicit Headless(OnDelay on_delay = {}) : on_delay_(std::move(on_delay)) {
    auto display = std::make_unique<device::HeadlessDisplay>(this);
    display_ = display.get();
    device::install_display(std::move(display));
    int driver = 0;
    int mode = 0;
    initgraph(&driver, &mode, "");
    graphresult();
    device::set_trace(this);
  }
  ~Headless() override {
    device::set_trace(nullptr);
    closegraph();
  }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  const device::Canvas& screen() const { return device::screen(); }
  // Each recorded call, without its line break.
  const std::vector<std::string>& trace() const { return trace_; }
  std::int64_t now_ms() const { return display_->now_ms(); }
  // The sum of all waits (the same as now_ms, but counted from the trace's delays).
  std::int64_t waited_ms() const { return waited_ms_; }

 private:
  void call(std::string_view line, const device::CallSource& /*from*/) override {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    trace_.emplace_back(line);
  }
  void on_delay(const device::Canvas& canvas, std::int64_t start_ms, int ms) override {
    waited_ms_ += ms;
    if (on_delay_) on_delay_(canvas, start_ms, ms);
  }

  OnDelay on_delay_;
  device::HeadlessDisplay* display_ = nullptr;
  std::vector<std::string> trace_;
  std::int64_t waited_ms_ = 0;
};

// The test picture and then its changes, as the headless device shows them: what a
// window given the same calls must show.
inline device::Canvas headless_test_picture() {
  Headless headless;
  draw_test_picture();
  draw_test_changes();
  return headless.screen();
}

// One traced call read back: its name, the whole numbers after it, and the rest of the
// line after them (outtextxy's quoted text). A word that is not a whole number ends the
// numbers, so nothing malformed reads as a number.
struct TraceCall {
  std::string_view name;
  std::vector<int> args;
  std::string_view rest;  // without the space before it

  // Whether this is the call `call` with exactly n numbers.
  bool is(std::string_view call, std::size_t n) const { return name == call && args.size() == n; }
};

inline TraceCall read_call(std::string_view line) {
  TraceCall c;
  std::size_t at = line.find(' ');
  c.name = line.substr(0, at);
  while (at != std::string_view::npos) {
    const char* const first = line.data() + at + 1;
    const char* const last = line.data() + line.size();
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || (end != last && *end != ' ')) break;
    c.args.push_back(value);
    at = end == last ? std::string_view::npos : static_cast<std::size_t>(end - line.data());
  }
  if (at != std::string_view::npos) c.rest = line.substr(at + 1);
  return c;
}

// The screens on view at these show times, from one run of the whole show: each the
// canvas of the wait that holds its time (start <= t < start + ms), or, at or after the
// end of the show, the screen the show ends with.
inline std::vector<device::Canvas> stills_at(const std::vector<std::int64_t>& times) {
  std::vector<device::Canvas> stills(times.size());
  std::vector<bool> caught(times.size(), false);
  Headless h([&](const device::Canvas& canvas, std::int64_t start, int ms) {
    for (std::size_t i = 0; i < times.size(); ++i) {
      if (!caught[i] && times[i] >= start && times[i] < start + ms) {
        stills[i] = canvas;
        caught[i] = true;
      }
    }
  });
  esitys();
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!caught[i]) stills[i] = h.screen();
  }
  return stills;
}

// How many pixels of the canvas have colour c.
inline int count_colour(const device::Canvas& canvas, int c) {
  int n = 0;
  for (const std::uint8_t p : canvas.pixels()) n += p == c ? 1 : 0;
  return n;
}

}  // namespace testing_support
