#pragma once
// Runs the show's routines the way a viewer would see them, but on a virtual clock: a
// fresh device after start-up, every interface call recorded, and a hook at every wait.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "device.h"
#include "display.h"
#include "graphics.h"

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
  void call(std::string_view line) override {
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

// How many pixels of the canvas have colour c.
inline int count_colour(const device::Canvas& canvas, int c) {
  int n = 0;
  for (const std::uint8_t p : canvas.pixels) n += p == c ? 1 : 0;
  return n;
}

}  // namespace testing_support
