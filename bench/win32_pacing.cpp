// win32_pacing: how well orbiflux.exe's window keeps the show's time, measured for real
// (built by make windows; run under wine as docs/windows.md says). The whole show in the
// Win32 window, as main plays it: its wall time over the sum of its waits, the figure
// bench/pacing gives for the Linux window, and how late the waits ended.
//   win32_pacing [--show-ms MS]   only the first MS milliseconds of the show
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "device/display.h"
#include "device/graphics.h"
#include "device/tool_controls.h"
#include "ORBIFLUX/orbiflux.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

struct SampleOver {};

// The platform's display, counting the waits made through it and how late each ended.
class CountingDisplay final : public device::Display {
 public:
  CountingDisplay(std::unique_ptr<device::Display> inner, std::int64_t sample_ms)
      : inner_(std::move(inner)), sample_ms_(sample_ms) {}
  GraphResult open() override { return inner_->open(); }
  bool delay(const device::Canvas& canvas, int ms) override {
    const Clock::time_point t = Clock::now();
    const bool open = inner_->delay(canvas, ms);
    const double took_ms = Ms(Clock::now() - t).count();
    waited_ms += ms;
    in_waits_ms += took_ms;
    late_ms.push_back(took_ms - ms);
    if (sample_ms_ > 0 && waited_ms >= sample_ms_) throw SampleOver{};
    return open;
  }
  void close() override { inner_->close(); }

  std::int64_t waited_ms = 0;
  double in_waits_ms = 0;
  std::vector<double> late_ms;

 private:
  std::unique_ptr<device::Display> inner_;
  std::int64_t sample_ms_;
};

double at_fraction(const std::vector<double>& sorted, double f) {
  return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(f * static_cast<double>(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t show_ms = 0;
  if (argc == 3 && std::strcmp(argv[1], "--show-ms") == 0) {
    show_ms = std::strtoll(argv[2], nullptr, 10);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: win32_pacing [--show-ms MS]\n");
    return 2;
  }
  auto counting = std::make_unique<CountingDisplay>(device::make_platform_display(), show_ms);
  CountingDisplay* display = counting.get();
  device::install_display(std::move(counting));
  initgraph();  // the show's own start-up: reports and ends the program if it fails
  const Clock::time_point t0 = Clock::now();
  try {
    esitys();
  } catch (const SampleOver&) {
    // The part to measure is over.
  }
  const double wall_ms = Ms(Clock::now() - t0).count();
  closegraph();
  std::vector<double> late = display->late_ms;
  std::sort(late.begin(), late.end());
  const auto waited = static_cast<double>(display->waited_ms);
  std::printf("%s: %zu waits, %" PRId64 " ms in all\n", show_ms > 0 ? "the show's start" : "whole show", late.size(),
              display->waited_ms);
  std::printf("  wall / waits        %.4f   wall %.1f ms: in the waits %.1f ms, between them %.1f ms\n",
              wall_ms / waited, wall_ms, display->in_waits_ms, wall_ms - display->in_waits_ms);
  std::printf("  late in a wait      median %.3f ms  p99 %.3f ms  max %.3f ms\n", at_fraction(late, 0.5),
              at_fraction(late, 0.99), late.empty() ? 0.0 : late.back());
  return 0;
}
