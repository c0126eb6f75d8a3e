#pragma once
// The show under a viewer's control: started anywhere, paused, sought, stepped a frame
// at a time and played slower or faster, on a display that takes commands.
//
// The show itself knows nothing of this: it blocks in its waits, and the player is the
// display those waits reach. The player keeps the show time (the sum of the waits so
// far). On its way to a show time it lets every wait that is over by then return at
// once, unseen; the wait that holds it is shown and played in real time from there.
// A seek backwards unwinds the run out of its wait and plays the show again on the
// virtual clock up to the new time, from the start of the step that holds it (the
// device's state as that step began comes from the map). The display stays open
// throughout.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "player/wall_clock.h"
#if ORBIFLUX_EXPLAIN
#include "showtime/frame_record.h"
#endif
#include "showtime/show_clock.h"
#include "showtime/show_map.h"
#include "device/viewer_display.h"

namespace player {

class Player {
 public:
  // The viewer's display, closed; the player opens it at the show's start-up and closes
  // it at its shutdown, once each. The map must be the show's (showtime::ShowMap::of_show).
  Player(device::ViewerDisplay& viewer, const WallClock& clock, const showtime::ShowMap& map, std::int64_t from_ms = 0);

  // Plays the show from start-up to shutdown, in real time from from_ms on. Returns when
  // it has ended. Like the show, it ends the program itself when start-up fails (status
  // 1) and when the viewer closes the display (status 130).
  void run();

 private:
  class Stage;  // the display that each run of the show is given
  using ShowNs = std::chrono::nanoseconds;  // show time, finer than whole milliseconds

  // The calls of the display that the show's runs see.
  GraphResult open_run();
  bool delay(const device::Canvas& canvas, int ms);
  void close_run();

  // Plays the wait [start_ms, end_ms) from show time `from` on, the canvas on view:
  // true once it is over (played out, or left by a seek forwards), false when the viewer
  // closed the display. A seek to before start_ms throws Restart. The end of the show,
  // reached by a seek, is held as a wait of no time that lasts while paused.
  bool hold(std::int64_t start_ms, std::int64_t end_ms, ShowNs from, WallClock::time_point began, bool at_end = false);
  // The show's steps are over: true when it may end, false when the viewer closed it.
  bool finish(const device::Canvas& canvas);

  // Carries out one command in the wait being held; true when the wait is left forwards.
  bool obey(const device::Command& command, WallClock::time_point now);
  // Goes to show time target_ms (within the show): in the wait held, or ahead by returning
  // true, or back by throwing Restart.
  bool go_to(std::int64_t target_ms, WallClock::time_point now);
#if ORBIFLUX_EXPLAIN
  // Explaining: goes to the wait whose frame holds trace line `call` (clamped to the
  // show's waits), the canvas on view right after that call, paused.
  bool go_to_call(std::int64_t call, WallClock::time_point now);
  void set_explaining(bool on, WallClock::time_point now);
  // The canvas right after call (within the frame recorded) on view, and told.
  void select(std::int64_t call);
  void tell_frame();
#endif
  // The chapter a run begins at: the one holding the show time it goes to, or when it
  // goes to a call, the one in which that call's frame begins.
  std::size_t first_chapter() const;

  // When the wait about to be held begins on the wall clock (see ViewerDisplay::Pacing).
  WallClock::time_point wait_begins(WallClock::time_point now) const;
  ShowNs position(WallClock::time_point now) const;
  WallClock::time_point deadline() const;
  void set_speed(int speed_log2, WallClock::time_point now);
  void set_paused(bool paused, WallClock::time_point now);
#if ORBIFLUX_EXPLAIN
  void come_back(WallClock::time_point now);
  struct Kept;
  // The frame kept `depth` frames before the one held (1: the one just before).
  Kept& kept(int depth) { return ring_[(ring_next_ + kRing - depth) % kRing]; }
  const Kept& kept(int depth) const { return ring_[(ring_next_ + kRing - depth) % kRing]; }
  void go_behind(int depth, WallClock::time_point now);
  const showtime::FrameRecord& on_view() const { return depth_ > 0 ? kept(depth_).record : record_; }
#endif
  void publish(WallClock::time_point now);

  device::ViewerDisplay& viewer_;
  const WallClock& clock_;
  const showtime::ShowMap& map_;
  std::int64_t run_from_ms_ = 0;  // the show time at which the run's first step begins

  // The wait held: from anchor_ on the wall clock the show plays from anchor_pos_ on.
  std::int64_t start_ms_ = 0;
  std::int64_t end_ms_ = 0;
  WallClock::time_point anchor_;
  ShowNs anchor_pos_{0};
  // Where a schedule (ViewerDisplay::Pacing::on_schedule) has the next wait on view
  // begin: where the last one held ran out, or where the screen opened for a show
  // played from its start; none after a seek.
  std::optional<WallClock::time_point> due_;
  WallClock::time_point status_until_;  // the status is on view until then
  showtime::ShowClock show_;
  device::PlayerStatus sent_;

#if ORBIFLUX_EXPLAIN
  // The page's "How it is drawn": every frame's calls recorded while explaining.
  std::optional<std::int64_t> call_target_;  // the call to stop after, when its wait comes
  std::int64_t selected_ = 0;                // the canvas on view is right after it
  const device::Canvas* held_canvas_ = nullptr;  // the wait's own canvas, while held
  std::int64_t frame_ms_ = 0;                // the show time of the wait held
  showtime::FrameRecord record_;
  device::Canvas explained_;                 // the canvas after selected_, when not the wait's
  // The last frames before the one held, each with its wait's canvas and times: a step
  // back across a wait into one of them is answered without a run. At depth_ d > 0 the
  // panel and the picture are those of the frame d before the one held and the show
  // time its wait's; once that wait runs out, the frame d - 1 comes on view, and at 0
  // the one held.
  struct Kept {
    showtime::FrameRecord record;
    device::Canvas canvas;
    std::int64_t ms = 0;
    int wait_ms = 0;
  };
  static constexpr int kRing = 8;
  std::array<Kept, kRing> ring_;
  int ring_next_ = 0;                        // the slot the next frame over is kept in
  int ring_count_ = 0;                       // how many frames the ring holds
  int depth_ = 0;                            // how many frames behind the one held
  int wait_ms_ = 0;                          // the length of the wait held
  bool explaining_ = false;                  // every frame's calls are recorded
  bool recorded_ = false;                    // this run records every frame
#endif

  int speed_log2_ = 0;
  // The flags last, packed together.
  const bool from_start_;     // the show plays from its start, not from a moment of its own
  bool opened_ = false;       // the viewer's display is open
  bool restarting_ = false;   // graphics close for a restart, not for good
  bool at_end_ = false;       // the wait held is the end of the show
  bool paused_ = false;
  bool has_sent_ = false;     // sent_ has gone to the viewer
};

}  // namespace player
