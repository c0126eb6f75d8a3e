// seek_cost: what a seek costs the player, from the command to the picture of the new
// moment on view, paused (so no wait of the show's own is in it): forwards to the end,
// which plays the rest of the run unseen, and back, which plays the show again from the
// start of the step that holds the new moment up to there. Also the map of the show that the player makes before it starts.
// A plain timed program: medians and worst cases of many seeks, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "player/wall_clock.h"
#include "player/player.h"
#include "showtime/show_map.h"
#include "device/viewer_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = device::Command::Kind;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Gives the player one command at each wait and times how long it takes to come back
// for the next: for a seek, the time until the new moment is on view.
class TimingViewer final : public device::ViewerDisplay {
 public:
  struct Step {
    device::Command command;
    std::vector<double>* costs;  // where this command's cost goes, or nullptr
  };
  explicit TimingViewer(std::deque<Step> steps) : steps_(std::move(steps)) {}

  GraphResult open() override { return GraphResult::ok; }
  bool delay(const device::Canvas& /*canvas*/, int /*ms*/) override { return true; }
  void close() override {}
  void show(const device::Canvas& /*canvas*/) override {}
  void set_status(const device::PlayerStatus& /*status*/) override {}

  device::Command wait(Clock::time_point /*until*/) override {
    if (pending_ != nullptr) pending_->push_back(ms_since(sent_));
    pending_ = nullptr;
    if (steps_.empty()) {
      // To the end, where the show ends.
      if (ended_) return {};
      ended_ = true;
      return {Kind::seek, 1'000'000'000};
    }
    const Step step = steps_.front();
    steps_.pop_front();
    pending_ = step.costs;
    sent_ = Clock::now();
    return step.command;
  }

 private:
  std::deque<Step> steps_;
  std::vector<double>* pending_ = nullptr;
  Clock::time_point sent_;
  bool ended_ = false;
};

void report(const char* what, std::vector<double> costs) {
  std::sort(costs.begin(), costs.end());
  const auto at = [&](double q) { return costs[static_cast<std::size_t>(q * static_cast<double>(costs.size() - 1))]; };
  std::printf("%-44s %4zu runs  median %6.2f ms  p90 %6.2f ms  max %6.2f ms\n", what, costs.size(), at(0.5), at(0.9),
              costs.back());
}

}  // namespace

int main() {
  constexpr int kRuns = 40;
  std::vector<double> mapping;
  showtime::ShowMap map = showtime::ShowMap::of_show();
  for (int i = 0; i < kRuns; ++i) {
    const Clock::time_point t = Clock::now();
    map = showtime::ShowMap::of_show();
    mapping.push_back(ms_since(t));
  }
  const std::int64_t end = map.length_ms();
  const std::int64_t middle = map.chapters()[4].start_ms;  // the stick figure

  std::vector<double> to_end;
  std::vector<double> end_to_start;
  std::vector<double> end_to_middle;
  std::vector<double> step_back;
  std::vector<double> step_on;
  std::deque<TimingViewer::Step> steps{{{Kind::pause, 0}, nullptr}};
  for (int i = 0; i < kRuns; ++i) {
    steps.push_back({{Kind::seek, 0}, nullptr});
    steps.push_back({{Kind::seek, end}, &to_end});
    steps.push_back({{Kind::seek, 0}, &end_to_start});
    steps.push_back({{Kind::seek, end}, nullptr});
    steps.push_back({{Kind::seek, middle}, &end_to_middle});
    steps.push_back({{Kind::previous_wait, 0}, &step_back});
    steps.push_back({{Kind::next_wait, 0}, &step_on});
  }
  steps.push_back({{Kind::pause, 0}, nullptr});
  TimingViewer viewer(std::move(steps));
  const player::SteadyWallClock clock;
  player::Player(viewer, clock, map, 0).run();

  std::printf("the map of the show (one run on the virtual clock)\n");
  report("  map", mapping);
  std::printf("seeks, paused, from the command to the new moment on view\n");
  report("  from the start to the end", to_end);
  report("  from the end back to the start", end_to_start);
  report(("  from the end back to " + std::to_string(middle) + " ms").c_str(), end_to_middle);
  report("  one picture back from there (,)", step_back);
  report("  one picture on (.)", step_on);
  return 0;
}
