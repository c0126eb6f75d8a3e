#pragma once
// The show clock: show time, the sum of the waits one run of the show has passed, which
// the player keeps to find where each run is and to let the waits before a seek's target
// pass unseen. It is no clock of the wall: the player times what is on view with
// player/wall_clock.h.
#include <algorithm>
#include <cstdint>
#include <optional>

namespace showtime {

// Show time as one run of the show passes it, and a show time the run is on its way to.
// On the way, every wait that is over by then passes at once and unseen; the wait that
// holds it is on view from it on, and from there on every wait is on view whole.
class ShowClock {
 public:
  // A run of the show starts at show time 0, or at the show time of the step it begins at.
  void restart(std::int64_t at_ms = 0) { now_ms_ = at_ms; }
  void seek(std::int64_t target_ms) { target_ms_ = target_ms; }
  // The run is where it was going (the end of the show, which no wait holds).
  void arrive() { target_ms_.reset(); }
  // The run is still on its way: the target lies at or after the waits passed so far.
  bool seeking() const { return target_ms_.has_value(); }
  // Where the run is on its way to, while it is.
  std::optional<std::int64_t> target_ms() const { return target_ms_; }
  // The show time of the wait about to start: the sum of the waits so far.
  std::int64_t now_ms() const { return now_ms_; }

  // Passes a wait of ms. Returns the show time from which it is on view, or nullopt when
  // it passes unseen (it is over by the target; a wait of no time is never on view
  // while seeking).
  std::optional<std::int64_t> pass(int ms) {
    const std::int64_t start = now_ms_;
    now_ms_ += ms;
    if (!target_ms_) return start;
    if (now_ms_ <= *target_ms_) return std::nullopt;
    const std::int64_t from = std::max(start, *target_ms_);
    target_ms_.reset();
    return from;
  }

 private:
  std::int64_t now_ms_ = 0;
  std::optional<std::int64_t> target_ms_;
};

}  // namespace showtime
