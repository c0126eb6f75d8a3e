// The whole show on the virtual clock: its steps in order, what each leaves on the screen,
// and the length of its waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/display.h"
#include "device/tool_controls.h"
#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"

namespace {

using device::Canvas;
using testing_support::count_colour;
using testing_support::Headless;

constexpr int kAll = Canvas::width * Canvas::height;

TEST(Show, StepsLeaveTheScreenAsTheNextStepExpects) {
  std::vector<std::string> steps;
  {
    Headless h;
    logo();
    EXPECT_GT(count_colour(h.screen(), 15), 0) << "the word stays, crossed by black rings";
    EXPECT_EQ(count_colour(h.screen(), 15) + count_colour(h.screen(), 4) + count_colour(h.screen(), 0), kAll);
    tyhjenna();
    for (const auto& [x, y] : {std::pair{36, 49}, std::pair{604, 431}, std::pair{320, 240}}) {
      EXPECT_EQ(h.screen().at(x, y), 0) << "the black box reaches (" << x << ", " << y << ")";
    }
    fillaus(3, 13);
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    nelio();
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    ukko();
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    stardest();
    EXPECT_EQ(count_colour(h.screen(), 3), kAll);
    fillaus(15, 13);
    EXPECT_EQ(count_colour(h.screen(), 15), kAll);
    creditit();
    EXPECT_EQ(count_colour(h.screen(), 0), kAll);
    EXPECT_EQ(h.waited_ms(), 87964);
    steps = h.trace();
  }

  // The show's own sequence makes exactly these calls, in this order.
  Headless whole;
  esitys();
  EXPECT_EQ(whole.trace(), steps);
  EXPECT_EQ(whole.now_ms(), 87964);
  EXPECT_EQ(whole.trace().back(), "delay 300");
}

// One run of the show through run_show, recorded: every traced call, every wait with a
// digest of its screen, and where each step began in them, with the device's state then.
struct RunRecord final : device::TraceSink, device::FrameSink {
  struct Wait {
    std::int64_t start_ms;
    int ms;
    std::size_t digest;
    friend bool operator==(const Wait&, const Wait&) = default;
  };
  struct Step {
    std::size_t calls;  // the calls and waits before it
    std::size_t waits;
    std::int64_t start_ms;
    device::DeviceState state;
  };
  std::vector<std::string> calls;
  std::vector<Wait> waits;
  std::vector<Step> steps;
  std::int64_t now_ms = 0;
  device::DeviceState last;

  void call(std::string_view line, const device::CallSource& /*from*/) override { calls.emplace_back(line); }
  void on_delay(const device::Canvas& canvas, std::int64_t start_ms, int ms) override {
    const auto pixels = canvas.pixels();
    const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    waits.push_back({start_ms, ms, std::hash<std::string_view>{}(bytes)});
    now_ms = start_ms + ms;
  }

  // The show from step `first` on, the device put back first as `from` holds it.
  static RunRecord of_run(std::size_t first = 0, const device::DeviceState* from = nullptr) {
    RunRecord r;
    device::install_display(std::make_unique<device::HeadlessDisplay>(&r));
    device::set_trace(&r);
    run_show({.opened =
                  [&] {
                    if (from != nullptr) from->restore();
                  },
              .step =
                  [&](const Vaihe&) {
                    r.steps.push_back({r.calls.size(), r.waits.size(), r.now_ms, device::DeviceState::of_device()});
                  },
              .steps_over = [&] { r.last = device::DeviceState::of_device(); },
              .first_step = first});
    device::set_trace(nullptr);
    return r;
  }
};

// Begun at any step from the device's state as that step began, a run makes the same
// calls, shows the same screens in the same waits and ends in the same state as the
// whole show does from that step on.
TEST(Show, ARunBegunAtAStepGoesOnAsTheWholeShow) {
  const RunRecord whole = RunRecord::of_run();
  ASSERT_EQ(whole.steps.size(), vaiheet.size());
  for (std::size_t k = 0; k < vaiheet.size(); ++k) {
    const RunRecord::Step& step = whole.steps[k];
    const RunRecord part = RunRecord::of_run(k, &step.state);
    const std::string what = vaiheet[k].nimi;
    ASSERT_EQ(part.steps.size(), vaiheet.size() - k) << what;
    EXPECT_TRUE(part.steps.front().state == step.state) << what << ": the state put back is not the one taken";
    EXPECT_TRUE(std::equal(part.calls.begin(), part.calls.end(), whole.calls.begin() + static_cast<std::ptrdiff_t>(step.calls),
                           whole.calls.end()))
        << what << ": other calls";
    ASSERT_EQ(part.waits.size(), whole.waits.size() - step.waits) << what;
    for (std::size_t w = 0; w < part.waits.size(); ++w) {
      RunRecord::Wait shifted = part.waits[w];
      shifted.start_ms += step.start_ms;
      ASSERT_EQ(shifted, whole.waits[step.waits + w]) << what << ": wait " << w << " of the step on";
    }
    EXPECT_TRUE(part.last == whole.last) << what << ": the show ends otherwise";
  }
  // Past the last step, start-up goes straight on to shutdown.
  EXPECT_TRUE(RunRecord::of_run(vaiheet.size()).waits.empty());
}

}  // namespace
