#pragma once
// A viewer's display for the player's tests: a clock that moves only while the player
// waits, a script of what the viewer does, and a record of what the player showed and
// said. The script is played in order; each sleep lets the wall clock run on, and a wait
// whose deadline comes first, or with the sleep's end, ends there (the sleep goes on in
// the next wait).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "device/canvas.h"
#include "player/wall_clock.h"
#include "device/viewer_display.h"

namespace testing_support {

using Kind = device::Command::Kind;

class FakeWallClock final : public player::WallClock {
 public:
  time_point now() const override { return now_; }
  void advance_to(time_point t) { now_ = std::max(now_, t); }

 private:
  time_point now_ = time_point(std::chrono::hours(1));
};

// One thing the viewer does.
struct Act {
  enum class What { command, sleep, look, late };
  What what = What::command;
  device::Command command;
  player::WallClock::duration sleep{};
};

inline Act press(Kind kind) { return {Act::What::command, {kind, 0}, {}}; }
inline Act click_at(std::int64_t ms) { return {Act::What::command, {Kind::seek, ms}, {}}; }
inline Act sleep_for(player::WallClock::duration d) { return {Act::What::sleep, {}, d}; }
// Records what is on view, the status and the time.
inline Act look() { return {Act::What::look, {}, {}}; }
// A command that came d after the last thing, while the player was busy: the wait gets
// it at once, however late that is for its deadline.
inline Act late(Kind kind, player::WallClock::duration d) { return {Act::What::late, {kind, 0}, d}; }

struct Look {
  device::Canvas canvas;
  device::PlayerStatus status;
  player::WallClock::time_point at;
  std::size_t shows = 0;  // how many pictures had been shown by then
  std::int64_t show_ms_now = -1;  // the status's show time at that moment (-1: it has none)
};

struct Record {
  int opens = 0;
  int closes = 0;
  player::WallClock::time_point closed_at;
  std::vector<player::WallClock::time_point> shows;  // when each picture was shown
  std::vector<Look> looks;
  // Each status the player set, and when.
  std::vector<std::pair<player::WallClock::time_point, device::PlayerStatus>> statuses;
  bool held_for_ever = false;  // paused with nothing more in the script (then resumed)
};

class FakeViewer final : public device::ViewerDisplay {
 public:
  explicit FakeViewer(const std::vector<Act>& script, Pacing pacing = Pacing::from_call)
      : script_(script.begin(), script.end()), pacing_(pacing) {}

  FakeWallClock& clock() { return clock_; }
  const Record& record() const { return record_; }

  GraphResult open() override {
    ++record_.opens;
    return GraphResult::ok;
  }
  bool delay(const device::Canvas& /*canvas*/, int /*ms*/) override {
    ADD_FAILURE() << "the player used the plain delay";
    return true;
  }
  void close() override {
    ++record_.closes;
    record_.closed_at = clock_.now();
  }

  Pacing pacing() const override { return pacing_; }

  void show(const device::Canvas& canvas) override {
    shown_ = &canvas;
    record_.shows.push_back(clock_.now());
  }
  void set_status(const device::PlayerStatus& status) override {
    record_.statuses.emplace_back(clock_.now(), status);
  }

  device::Command wait(Clock::time_point until) override {
    for (;;) {
      if (script_.empty()) {
        if (until == Clock::time_point::max()) {
          record_.held_for_ever = true;
          return {Kind::pause, 0};
        }
        clock_.advance_to(until);
        return {};
      }
      Act& act = script_.front();
      switch (act.what) {
        case Act::What::look: {
          const device::PlayerStatus status =
              record_.statuses.empty() ? device::PlayerStatus{} : record_.statuses.back().second;
          record_.looks.push_back({shown_ != nullptr ? *shown_ : device::Canvas{}, status, clock_.now(),
                                   record_.shows.size(), status.show_ms_at ? status.show_ms_at(clock_.now()) : -1});
          script_.pop_front();
          break;
        }
        case Act::What::late:
          clock_.advance_to(clock_.now() + act.sleep);
          [[fallthrough]];
        case Act::What::command: {
          const device::Command command = act.command;
          script_.pop_front();
          return command;
        }
        case Act::What::sleep:
          // A deadline that falls when a sleep ends comes first.
          if (until <= clock_.now()) return {};
          if (clock_.now() + act.sleep >= until) {
            act.sleep -= until - clock_.now();
            clock_.advance_to(until);
            return {};
          }
          clock_.advance_to(clock_.now() + act.sleep);
          script_.pop_front();
          break;
      }
    }
  }

 private:
  FakeWallClock clock_;
  std::deque<Act> script_;
  Pacing pacing_;
  const device::Canvas* shown_ = nullptr;  // the device's canvas, as last handed over
  Record record_;
};

}  // namespace testing_support
