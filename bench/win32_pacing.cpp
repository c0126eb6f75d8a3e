// win32_pacing: how well orbiflux.exe's window keeps the show's time, measured for real
// (built by make windows; run under wine as docs/windows.md says). The whole show in the
// Win32 window, as main plays it: its wall time over the sum of its waits, the figure
// bench/pacing gives for the Linux window, and how late the waits ended.
//   win32_pacing [--show-ms MS]   only the first MS milliseconds of the show
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/bench_stats.h"
#include "bench/counting_display.h"
#include "device/display.h"
#include "device/graphics.h"
#include "device/tool_controls.h"
#include "ORBIFLUX/orbiflux.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

using bench::CountingDisplay;
using bench::SampleOver;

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
  const bench::Spread late = bench::spread(display->late_ms);
  const auto waited = static_cast<double>(display->waited_ms);
  std::printf("%s: %" PRId64 " waits, %" PRId64 " ms in all\n", show_ms > 0 ? "the show's start" : "whole show",
              display->delays, display->waited_ms);
  std::printf("  wall / waits        %.4f   wall %.1f ms: in the waits %.1f ms, between them %.1f ms\n",
              wall_ms / waited, wall_ms, display->in_waits_ms, wall_ms - display->in_waits_ms);
  std::printf("  late in a wait      median %.3f ms  p99 %.3f ms  max %.3f ms\n", late.median, late.p99, late.max);
  return 0;
}
