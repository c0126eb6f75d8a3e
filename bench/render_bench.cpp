// The capture tool on the whole show, run as a user runs it: its speed as a multiple of
// real time (show time over wall time) and its peak memory (the child's maximum resident
// set, ffmpeg's included where ffmpeg runs).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "device/tool_controls.h"
#include "device/display.h"
#include "device/graphics.h"
#include "ORBIFLUX/orbiflux.h"
#include "tests/support/temp_dir.h"

namespace {

std::int64_t show_length_ms() {
  auto display = std::make_unique<device::HeadlessDisplay>();
  const device::HeadlessDisplay& clock = *display;
  device::install_display(std::move(display));
  int driver = 0;
  int mode = 0;
  initgraph(&driver, &mode, "");
  esitys();
  const std::int64_t length = clock.now_ms();
  closegraph();
  return length;
}

// Runs orbiflux-render with args, standard output to /dev/null. Returns the wall time
// in seconds and sets peak_kb; a failed run stops the benchmark with a message.
double run_render(benchmark::State& state, const std::vector<std::string>& args, long& peak_kb) {
  testing_support::Launch launch;
  launch.argv = {ORBIFLUX_RENDER};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.out = testing_support::Out::discarded;
  const auto start = std::chrono::steady_clock::now();
  testing_support::Result r;
  try {
    r = testing_support::run(launch);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return 0;
  }
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.exited || r.status != 0) state.SkipWithError(("orbiflux-render failed: " + r.describe()).c_str());
  peak_kb = std::max(peak_kb, r.max_rss_kb);
  return wall_s;
}

void render(benchmark::State& state, const std::vector<std::string>& args) {
  // On a machine where /dev/null has become a plain file, writing "to /dev/null" would
  // measure a file system instead of the tool.
  struct stat st {};
  if (stat("/dev/null", &st) != 0 || !S_ISCHR(st.st_mode)) {
    state.SkipWithError("/dev/null is not the null device on this machine");
    return;
  }
  const double show_s = static_cast<double>(show_length_ms()) / 1000.0;
  long peak_kb = 0;
  double wall_total_s = 0;
  for (auto _ : state) {
    const double wall_s = run_render(state, args, peak_kb);
    state.SetIterationTime(wall_s);
    wall_total_s += wall_s;
  }
  state.counters["show_s"] = show_s;
  state.counters["x_realtime"] = show_s * static_cast<double>(state.iterations()) / wall_total_s;
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

// The measure the tool is held to: the whole show as .y4m at 60 fps, scale 1.
void BM_WholeShowY4m(benchmark::State& state) { render(state, {"--video", "-", "--fps", "60"}); }
BENCHMARK(BM_WholeShowY4m)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Memory stays flat at a larger scale: four times the bytes, the same few buffers.
void BM_WholeShowY4mScale2(benchmark::State& state) { render(state, {"--video", "-", "--scale", "2"}); }
BENCHMARK(BM_WholeShowY4mScale2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Every distinct screen as a PNG at scale 2 (into a temporary folder, removed after).
void BM_WholeShowFrames(benchmark::State& state) {
  const testing_support::TempDir dir("render-bench");
  render(state, {"--frames", dir / "screens", "--scale", "2"});
}
BENCHMARK(BM_WholeShowFrames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
