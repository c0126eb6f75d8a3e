// Rasterising speed of each primitive on a fixed workload, and the whole show headless.
// Times are per call of the primitive, drawing only: nothing is presented. Also what a
// wait costs the change tracker after a frame that changed a few lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "device/change_tracker.h"
#include "device/display.h"
#include "device/graphics.h"
#include "ORBIFLUX/orbiflux.h"
#include "device/painter.h"
#include "device/tool_controls.h"

namespace {

// Graphics open on the headless display for the length of one benchmark.
struct Open {
  Open() {
    device::install_display(std::make_unique<device::HeadlessDisplay>());
    int driver = 0;
    int mode = 0;
    initgraph(&driver, &mode, "");
  }
  ~Open() { closegraph(); }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
};

struct Segment {
  int x1, y1, x2, y2;
};

// 100,000 random lines within the screen.
void BM_Lines(benchmark::State& state) {
  Open open;
  setlinestyle(0, 0, static_cast<int>(state.range(0)));
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> xs(0, 639);
  std::uniform_int_distribution<int> ys(0, 479);
  std::vector<Segment> lines(100000);
  for (Segment& s : lines) s = {xs(rng), ys(rng), xs(rng), ys(rng)};
  int colour = 0;
  for (auto _ : state) {
    setcolor(++colour);
    for (const Segment& s : lines) line(s.x1, s.y1, s.x2, s.y2);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
  benchmark::DoNotOptimize(device::screen().pixels().data());
}
BENCHMARK(BM_Lines)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// 10,000 circles about the centre, radii 1 to 500.
void BM_Circles(benchmark::State& state) {
  Open open;
  setlinestyle(0, 0, static_cast<int>(state.range(0)));
  int colour = 0;
  for (auto _ : state) {
    setcolor(++colour);
    for (int i = 0; i < 10000; ++i) circle(320, 240, 1 + i % 500);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  benchmark::DoNotOptimize(device::screen().pixels().data());
}
BENCHMARK(BM_Circles)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// 1,000 fills of the full-screen quadrilateral.
void BM_FillPoly(benchmark::State& state) {
  Open open;
  const int poly[8] = {0, 0, 639, 0, 639, 479, 0, 479};
  int colour = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      setfillstyle(1, ++colour);
      fillpoly(4, poly);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  benchmark::DoNotOptimize(device::screen().pixels().data());
}
BENCHMARK(BM_FillPoly)->Unit(benchmark::kMillisecond);

// 10,000 texts of 20 characters at size 2.
void BM_Text(benchmark::State& state) {
  Open open;
  settextstyle(0, 0, 2);
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> xs(0, 639 - 320);
  std::uniform_int_distribution<int> ys(0, 479 - 16);
  std::vector<std::pair<int, int>> at(10000);
  for (auto& p : at) p = {xs(rng), ys(rng)};
  int colour = 0;
  for (auto _ : state) {
    setcolor(++colour);
    for (const auto& [x, y] : at) outtextxy(x, y, "YOU HAVE SEEN NOTHIN");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  benchmark::DoNotOptimize(device::screen().pixels().data());
}
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);

// A frame of animation as the show draws most of them: a few lines moved, on a full
// picture; then the update a wait makes. Argument 1 hands the tracker a copy each time,
// so that every row is compared, as when the canvas did not note its written rows.
void BM_TrackFewLines(benchmark::State& state) {
  device::Canvas canvas;
  device::Painter painter(canvas);
  for (int y = 0; y < device::Canvas::height; y += 2) painter.line(0, y, 639, y, {static_cast<std::uint8_t>(y % 16)});
  device::ChangeTracker tracker;
  tracker.update(canvas);
  std::optional<device::Canvas> copy;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < 4; ++i) {
      painter.line(100 + frame % 200, 50 + 60 * i, 400 + frame % 100, 80 + 60 * i, {static_cast<std::uint8_t>(frame % 16)});
    }
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(tracker.update(canvas).size());
    } else {
      state.PauseTiming();
      copy.emplace(canvas);  // a new canvas to the tracker
      state.ResumeTiming();
      benchmark::DoNotOptimize(tracker.update(*copy).size());
    }
  }
}
BENCHMARK(BM_TrackFewLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole show on the virtual clock: all of its drawing, none of its waiting.
void BM_WholeShow(benchmark::State& state) {
  for (auto _ : state) {
    Open open;
    esitys();
  }
}
BENCHMARK(BM_WholeShow)->Unit(benchmark::kMillisecond);

}  // namespace
