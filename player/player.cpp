#include "player/player.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "device/tool_controls.h"
#include "ORBIFLUX/orbiflux.h"

namespace player {
namespace {

using device::Command;
using Kind = device::Command::Kind;
using std::chrono::milliseconds;

constexpr std::chrono::seconds kStatusOnView{2};      // after a control or a mouse move
constexpr milliseconds kStatusTick{50};               // how often the clock on view moves on in a long wait
constexpr std::int64_t kStepMs = 5000;                // Left and Right
constexpr int kSlowest = -3;                          // 1/8 of the speed
constexpr int kFastest = 2;                           // 4 times
// On a display that keeps a schedule, a wait begun later than this after the one before
// was due starts the schedule afresh instead of rushing to catch up (a hidden tab, a
// machine that stopped).
constexpr milliseconds kScheduleSlack{100};

// Thrown out of a wait to play the show again, from the step that holds the new time: a
// run cannot go back. It is nobody else's to catch, so it is no std::exception.
struct Restart {};

std::string time_text(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

std::string speed_text(int speed_log2) {
  return speed_log2 >= 0 ? std::to_string(1 << speed_log2) + "x" : "1/" + std::to_string(1 << -speed_log2) + "x";
}

// Whether the viewer would see any difference: the time counts only while it is on view.
bool same_on_view(const device::PlayerStatus& a, const device::PlayerStatus& b) {
  return a.visible == b.visible && (!a.visible || a.show_ms == b.show_ms) && a.chapter == b.chapter &&
         a.speed_log2 == b.speed_log2 && a.paused == b.paused && a.length_ms == b.length_ms && a.title == b.title;
}

}  // namespace

// Each run of the show gets one of these as its display: the runs come and go, the
// viewer's display stays open.
class Player::Stage final : public device::Display {
 public:
  explicit Stage(Player& player) : player_(player) {}
  GraphResult open() override { return player_.open_run(); }
  bool delay(const device::Canvas& canvas, int ms) override { return player_.delay(canvas, ms); }
  void close() override { player_.close_run(); }

 private:
  Player& player_;
};

Player::Player(device::ViewerDisplay& viewer, const WallClock& clock, const showtime::ShowMap& map, std::int64_t from_ms)
    : viewer_(viewer), clock_(clock), map_(map), from_start_(from_ms <= 0) {
  show_.seek(std::clamp<std::int64_t>(from_ms, 0, map.length_ms()));
}

void Player::run() {
  for (;;) {
    device::install_display(std::make_unique<Stage>(*this));
    // The run begins at the step that holds where it is going (the chapters are the
    // show's steps, in order), from the device's state as that step began: the steps
    // before it would only pass unseen.
    const std::size_t first = first_chapter();
    run_from_ms_ = first > 0 ? map_.chapters()[first].start_ms : 0;
    try {
      bool ends = true;
      run_show({.opened =
                    [&] {
                      if (first > 0) map_.state_at(first).restore();
#if ORBIFLUX_EXPLAIN
                      record_.restart(map_.calls_before(first));
                      ring_count_ = 0;
                      recorded_ = explaining_;
                      device::set_trace(recorded_ ? &record_ : nullptr);
                      device::set_write_sink(recorded_ ? &record_ : nullptr);
#endif
                    },
                .steps_over = [&] { ends = finish(device::screen()); },
                .first_step = first});
      // Closed while the end was held: as a close in any wait, an interrupted show.
      if (!ends) std::exit(130);
      return;
    } catch (const Restart&) {
      // The run has unwound out of its wait, its graphics closed on the way. They start
      // again afresh (the canvas and the drawing settings as after any start-up), on the
      // display that stays open.
      restarting_ = false;
    }
  }
}

std::size_t Player::first_chapter() const {
  const std::optional<std::int64_t> target = show_.target_ms();
  if (!target) return 0;
  const std::size_t by_time = map_.chapter_at(*target);
#if !ORBIFLUX_EXPLAIN
  return by_time;
#else
  if (!call_target_) return by_time;
  // The frame's first call may come before its chapter starts (drawn at the same show
  // time by the step before): the run begins at the chapter that makes it.
  const std::size_t w = map_.wait_of_call(*call_target_);
  const std::int64_t frame_first = w > 0 ? map_.waits()[w - 1].call + 1 : 1;
  std::size_t c = by_time;
  while (c > 0 && map_.calls_before(c) >= frame_first) --c;
  return c;
#endif
}

GraphResult Player::open_run() {
  show_.restart(run_from_ms_);
  if (opened_) return GraphResult::ok;
  // Show time begins as the screen opens: opening it and the drawing before the first
  // wait are in that wait.
  const WallClock::time_point opening = clock_.now();
  const GraphResult result = viewer_.open();
  opened_ = result == GraphResult::ok;
  if (from_start_) due_ = opening;
  return result;
}

void Player::close_run() {
  if (restarting_ || !opened_) return;
  opened_ = false;
  viewer_.close();
}

bool Player::delay(const device::Canvas& canvas, int ms) {
  const std::int64_t start = show_.now_ms();
  const std::optional<std::int64_t> from = show_.pass(ms);
  bool held = true;
  if (from) {
    const WallClock::time_point began = wait_begins(clock_.now());
#if !ORBIFLUX_EXPLAIN
    viewer_.show(canvas);
    held = hold(start, start + ms, milliseconds(*from), began);
  }
#else
    held_canvas_ = &canvas;
    wait_ms_ = ms;
    frame_ms_ = start;
    selected_ = record_.last();
    if (recorded_ && call_target_ && record_.holds(*call_target_)) {
      explained_ = canvas;
      record_.step(explained_, selected_, *call_target_);
      selected_ = *call_target_;
      viewer_.show(explained_);
    } else {
      viewer_.show(canvas);
    }
    call_target_.reset();
    if (recorded_) tell_frame();
    held = hold(start, start + ms, milliseconds(*from), began);
    held_canvas_ = nullptr;
    depth_ = 0;
  }
  // The frame is over once a wait on view has ended, seen or not. Recorded, it is kept
  // with the wait's canvas in the ring (in place of the oldest), for steps back from the
  // frames after it.
  if (ms > 0) {
    if (recorded_) {
      Kept& k = ring_[ring_next_];
      k.canvas = canvas;
      k.ms = start;
      k.wait_ms = ms;
      record_.next_frame(k.record);
      ring_next_ = (ring_next_ + 1) % kRing;
      ring_count_ = std::min(ring_count_ + 1, kRing);
    } else {
      record_.next_frame();
      ring_count_ = 0;
    }
  }
#endif
  return held;
}

#if ORBIFLUX_EXPLAIN

void Player::tell_frame() {
  const showtime::FrameRecord& r = on_view();
  viewer_.explain({.first = r.first(),
                   .lines = r.lines(),
                   .starts = r.starts(),
                   .writes = r.writes(),
                   .selected = selected_,
                   .start_ms = depth_ > 0 ? kept(depth_).ms : frame_ms_,
                   .ms = depth_ > 0 ? kept(depth_).wait_ms : wait_ms_,
                   .waits = map_.waits()});
}

void Player::select(std::int64_t call) {
  const showtime::FrameRecord& r = on_view();
  if (held_canvas_ == nullptr || !r.holds(call)) return;
  const device::Canvas& end = depth_ > 0 ? kept(depth_).canvas : *held_canvas_;
  if (selected_ == r.last()) explained_ = end;
  r.step(explained_, selected_, call);
  selected_ = call;
  viewer_.show(selected_ == r.last() ? end : explained_);
  tell_frame();
}

// The frame `depth` before the one held comes on view, its last call chosen, at the
// start of its wait from `now`, its wait's canvas shown.
void Player::go_behind(int depth, WallClock::time_point now) {
  depth_ = depth;
  const Kept& k = kept(depth);
  start_ms_ = k.ms;
  end_ms_ = k.ms + k.wait_ms;
  anchor_ = now;
  anchor_pos_ = milliseconds(start_ms_);
  selected_ = k.record.last();
}

// The wait held comes back on view, from its start at `now`, its own canvas shown.
void Player::come_back(WallClock::time_point now) {
  if (depth_ == 0) return;
  depth_ = 0;
  start_ms_ = frame_ms_;
  end_ms_ = frame_ms_ + wait_ms_;
  anchor_ = now;
  anchor_pos_ = milliseconds(start_ms_);
  selected_ = record_.last();
  viewer_.show(*held_canvas_);
  tell_frame();
}

void Player::set_explaining(bool on, WallClock::time_point now) {
  if (on == explaining_) return;
  explaining_ = on;
  if (!on) {
    // Behind, the show goes on unexplained from the frame before's wait, by a run.
    if (depth_ > 0) {
      const std::int64_t t = kept(depth_).ms;
      come_back(now);
      explaining_ = false;
      device::set_trace(nullptr);
      device::set_write_sink(nullptr);
      recorded_ = false;
      go_to(t, now);
      return;
    }
    device::set_trace(nullptr);
    device::set_write_sink(nullptr);
    if (held_canvas_ != nullptr && selected_ != record_.last()) viewer_.show(*held_canvas_);
    recorded_ = false;
    selected_ = record_.last();
    return;
  }
  // The frame on view was drawn unrecorded: it is drawn again, recorded, from its step,
  // the picture as the wait shows it.
  if (held_canvas_ == nullptr) return;
  const std::span<const showtime::Wait> waits = map_.waits();
  const auto w = std::lower_bound(waits.begin(), waits.end(), frame_ms_,
                                  [](const showtime::Wait& a, std::int64_t t) { return a.start_ms < t; });
  if (w != waits.end()) go_to_call(w->call, now);
}

bool Player::go_to_call(std::int64_t call, WallClock::time_point now) {
  const std::span<const showtime::Wait> waits = map_.waits();
  if (waits.empty()) return false;
  set_paused(true, now);
  const std::int64_t c = std::clamp<std::int64_t>(call, 1, waits.back().call);
  const std::int64_t wait_call = waits[map_.wait_of_call(c)].call;
  if (recorded_ && held_canvas_ != nullptr) {
    if (record_.holds(c) && record_.last() == wait_call) {
      come_back(now);
      select(c);
      return false;
    }
    // A step back across a wait into a frame the ring holds: that frame, from what was
    // kept of it.
    for (int d = 1; d <= ring_count_; ++d) {
      const showtime::FrameRecord& r = kept(d).record;
      if (!r.holds(c) || r.last() != wait_call) continue;
      if (d != depth_) go_behind(d, now);
      select(c);
      return false;
    }
  }
  come_back(now);
  const std::int64_t t = waits[map_.wait_of_call(c)].start_ms;
  call_target_ = c;
  show_.seek(t);
  // Ahead, a run that records goes on to it; otherwise the run starts again, recording.
  if (t >= end_ms_ && recorded_) return true;
  restarting_ = true;
  throw Restart{};
}
#endif

bool Player::finish(const device::Canvas& canvas) {
  // Played to the end, the last wait has shown the last screen. Reached by a seek (or
  // started there), the last screen comes on view; it stays while paused.
  if (!show_.seeking()) return true;
  show_.arrive();
  const WallClock::time_point now = clock_.now();
  viewer_.show(canvas);
  const std::int64_t end = show_.now_ms();
  return hold(end, end, milliseconds(end), now, true);
}

bool Player::hold(std::int64_t start_ms, std::int64_t end_ms, ShowNs from, WallClock::time_point began, bool at_end) {
  start_ms_ = start_ms;
  end_ms_ = end_ms;
  at_end_ = at_end;
  anchor_ = began;
  anchor_pos_ = from;
  due_.reset();
  for (;;) {
    const WallClock::time_point now = clock_.now();
    publish(now);
    WallClock::time_point until = paused_ ? WallClock::time_point::max() : deadline();
    if (now < status_until_) {
      until = std::min(until, status_until_);
      if (!paused_) until = std::min(until, now + kStatusTick);
    }
    const Command command = viewer_.wait(until);
    const WallClock::time_point after = clock_.now();
    if (command.kind == Kind::close) return false;
    if (command.kind != Kind::timeout && obey(command, after)) return true;
    // Also after a command: a viewer who keeps the mouse moving does not hold the show up.
    if (!paused_ && after >= deadline()) {
#if ORBIFLUX_EXPLAIN
      // A kept frame's wait has run out: the frame after it goes on, the one held last.
      if (depth_ > 0) {
        const WallClock::time_point end = deadline();
        if (depth_ == 1) {
          come_back(end);
        } else {
          go_behind(depth_ - 1, end);
          viewer_.show(kept(depth_).canvas);
          tell_frame();
        }
        continue;
      }
#endif
      due_ = deadline();
      return true;
    }
  }
}

WallClock::time_point Player::wait_begins(WallClock::time_point now) const {
  if (viewer_.pacing() != device::ViewerDisplay::Pacing::on_schedule || !due_ || now - *due_ > kScheduleSlack) {
    return now;
  }
  return *due_;
}

bool Player::obey(const Command& command, WallClock::time_point now) {
  status_until_ = now + kStatusOnView;
  const std::int64_t at = std::chrono::floor<milliseconds>(position(now)).count();
  switch (command.kind) {
    case Kind::pause: set_paused(!paused_, now); return false;
    case Kind::slower: set_speed(speed_log2_ - 1, now); return false;
    case Kind::faster: set_speed(speed_log2_ + 1, now); return false;
    case Kind::back: return go_to(at - kStepMs, now);
    case Kind::forward: return go_to(at + kStepMs, now);
    case Kind::previous_wait: set_paused(true, now); return go_to(map_.previous_wait(at), now);
    case Kind::next_wait: set_paused(true, now); return go_to(map_.next_wait(at), now);
    case Kind::previous_chapter: return go_to(map_.previous_chapter(at), now);
    case Kind::next_chapter: {
      // Past the last chapter is the end, held paused as End holds it: stepping through
      // the chapters, the viewer comes to the last screen rather than to the farewell.
      const std::int64_t next = map_.next_chapter(at);
      if (next >= map_.length_ms()) set_paused(true, now);
      return go_to(next, now);
    }
    case Kind::start: return go_to(0, now);
    case Kind::end: set_paused(true, now); return go_to(map_.length_ms(), now);
    case Kind::seek: return go_to(command.seek_ms, now);
#if ORBIFLUX_EXPLAIN
    case Kind::explain_on: set_explaining(true, now); return false;
    case Kind::explain_off: set_explaining(false, now); return false;
    case Kind::after_call:
      explaining_ = true;
      return go_to_call(command.call, now);
#else
    case Kind::explain_on:
    case Kind::explain_off:
    case Kind::after_call: return false;
#endif
    case Kind::activity:
    case Kind::timeout:
    case Kind::close: return false;
  }
  return false;
}

bool Player::go_to(std::int64_t target_ms, WallClock::time_point now) {
  const std::int64_t t = std::clamp<std::int64_t>(target_ms, 0, map_.length_ms());
#if ORBIFLUX_EXPLAIN
  if (depth_ > 0 && !(t >= start_ms_ && t < end_ms_)) come_back(now);
#endif
  // Within the wait held the picture is already the one on view at t.
  if ((t >= start_ms_ && t < end_ms_) || (at_end_ && t == end_ms_)) {
    anchor_ = now;
    anchor_pos_ = milliseconds(t);
    return false;
  }
  show_.seek(t);
  if (t >= end_ms_) return true;
  // The run's graphics close on the way out; the viewer's display stays open.
  restarting_ = true;
  throw Restart{};
}

// Show time goes 2^speed_log2 times as fast as the wall clock.
Player::ShowNs Player::position(WallClock::time_point now) const {
  if (paused_) return anchor_pos_;
  const WallClock::duration wall = now - anchor_;
  const ShowNs played = speed_log2_ >= 0 ? wall * (1 << speed_log2_) : wall / (1 << -speed_log2_);
  return std::min<ShowNs>(anchor_pos_ + played, milliseconds(end_ms_));
}

WallClock::time_point Player::deadline() const {
  const ShowNs left = milliseconds(end_ms_) - anchor_pos_;
  return anchor_ + (speed_log2_ >= 0 ? left / (1 << speed_log2_) : left * (1 << -speed_log2_));
}

void Player::set_speed(int speed_log2, WallClock::time_point now) {
  anchor_pos_ = position(now);
  anchor_ = now;
  speed_log2_ = std::clamp(speed_log2, kSlowest, kFastest);
}

void Player::set_paused(bool paused, WallClock::time_point now) {
  if (paused == paused_) return;
#if ORBIFLUX_EXPLAIN
  // Played on, the wait shows its own canvas again.
  if (!paused && held_canvas_ != nullptr && selected_ != on_view().last()) select(on_view().last());
#endif
  if (paused) anchor_pos_ = position(now);
  anchor_ = now;
  paused_ = paused;
}

void Player::publish(WallClock::time_point now) {
  device::PlayerStatus s;
  s.show_ms = std::chrono::floor<milliseconds>(position(now)).count();
  s.length_ms = map_.length_ms();
  s.chapters = map_.chapters();
  s.chapter = map_.chapter_at(s.show_ms);
  s.speed_log2 = speed_log2_;
  s.paused = paused_;
  s.visible = now < status_until_;
  s.time_text = time_text(s.show_ms);
  s.speed_text = speed_text(speed_log2_);
  s.title = "Orbiflux";
  if (s.chapter < s.chapters.size()) s.title.append(" - ").append(s.chapters[s.chapter].name);
  if (paused_) s.title += " (paused)";
  if (has_sent_ && same_on_view(s, sent_)) return;
  s.show_ms_at = [this](WallClock::time_point t) { return std::chrono::floor<milliseconds>(position(t)).count(); };
  viewer_.set_status(s);
  sent_ = std::move(s);
  has_sent_ = true;
}

}  // namespace player
