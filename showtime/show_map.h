#pragma once
// The show laid out in time, from one run of it on the virtual clock: every wait on view,
// where each chapter (each step of the show after start-up) begins, and the device's
// state as it began. Frame steps, chapter seeks, the timeline and the show's length all
// come from it, and a seek's run of the show begins at the step that holds its target.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/tool_controls.h"
#include "device/viewer_display.h"

namespace showtime {

// A wait on view, as the player's displays are told them.
using Wait = device::WaitMark;

class ShowMap {
 public:
  // Plays the show once on the virtual clock, the steps in the show's own table, and
  // records it (about as long as the show takes headless, some 15 ms). It starts and
  // closes graphics: call it while they are closed.
  static ShowMap of_show();

  std::int64_t length_ms() const { return length_ms_; }
  std::span<const device::Chapter> chapters() const { return chapters_; }
  // In order; one ends where the next starts, the last at the end of the show.
  std::span<const Wait> waits() const { return waits_; }

  // The device's state as chapter c began (c < chapters().size()): the canvas and every
  // drawing setting that the steps before it left.
  const device::DeviceState& state_at(std::size_t c) const { return states_[c]; }
  // The number of the show's calls made before chapter c began (its trace's lines).
  std::int64_t calls_before(std::size_t c) const { return calls_before_[c]; }
  // The wait on view whose frame holds trace line `call`: the first whose delay comes at
  // or after it; waits().size() past the last.
  std::size_t wait_of_call(std::int64_t call) const;
  // The index of the chapter that show time ms falls in.
  std::size_t chapter_at(std::int64_t ms) const;
  // The start of the wait before the one that holds ms (0 for the first); at the end of
  // the show, the start of the last wait.
  std::int64_t previous_wait(std::int64_t ms) const;
  // The start of the wait after the one that holds ms, or the end of the show.
  std::int64_t next_wait(std::int64_t ms) const;
  // The start of the chapter that holds ms, or within its first second the start of the
  // one before, so that pressing again goes on back.
  std::int64_t previous_chapter(std::int64_t ms) const;
  // The start of the next chapter, or the end of the show.
  std::int64_t next_chapter(std::int64_t ms) const;

 private:
  // The number of waits that start at or before ms: the one holding ms is the last of them.
  std::size_t waits_started(std::int64_t ms) const;

  std::vector<Wait> waits_;
  std::vector<device::Chapter> chapters_;
  std::vector<device::DeviceState> states_;  // one a chapter
  std::vector<std::int64_t> calls_before_;   // one a chapter
  std::int64_t length_ms_ = 0;
};

}  // namespace showtime
