#pragma once
// The wall clock: real time as it passes for the viewer, which the player reads to play
// each wait in real time, to time its status and to follow a speed other than 1x. Show
// time, the sum of the show's waits, is showtime/show_clock.h's; a video's frames are
// counted by showtime/frame_clock.h.
#include <chrono>

namespace player {

// Where the player reads the wall clock: the steady clock, or a clock of the test's own.
class WallClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;
  virtual ~WallClock() = default;
  virtual time_point now() const = 0;
};

class SteadyWallClock final : public WallClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace player
