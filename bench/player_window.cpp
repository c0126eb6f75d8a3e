// player_window: the player in the window, measured for real on a private Xvfb.
//
//   - Seek latency: orbiflux --player, paused, is sent a click on its timeline (or a
//     chapter key) and the window is read back from the X server until its picture is
//     the screen of the new time: from the click to that read-back, for targets across
//     the whole show, forwards and back. Median, p99 and max.
//   - Pacing after a resume and after a seek: the player steers the show in this
//     process's own window; after the command the show plays to its end, and its wall
//     time from the command to the end of its last wait is set against the sum of the
//     waits played (the show time from there to the end). Also how late each wait ended.
//
//   player_window [--seeks N] [--from-ms MS]
//     --seeks N     clicks on the timeline (default 120)
//     --from-ms MS  where the resume and the seek go (default 60000: 28 s to the end)
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/self_path.h"
#include "device/canvas.h"
#include "tests/support/child_process.h"
#include "player/wall_clock.h"
#include "device/display.h"
#include "tests/headless.h"
#include "device/picture/layout.h"
#include "tests/picture_match.h"
#include "player/player.h"
#include "showtime/show_map.h"
#include "player/view/timeline.h"
#include "device/viewer_display.h"
#include "tests/support/x_harness.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using Kind = device::Command::Kind;

constexpr const char* kShow = ORBIFLUX_SHOW;
// The window is made 640 x 560: the picture at (0, 40), the timeline in the margin below.
constexpr int kWindowW = 640;
constexpr int kWindowH = 560;

void print_spread(const char* what, const std::vector<double>& ms) {
  if (ms.empty()) {
    std::printf("  %-44s none\n", what);
    return;
  }
  const bench::Spread s = bench::spread(ms);
  std::printf("  %-44s median %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu)\n", what, s.median, s.p99, s.max, ms.size());
  std::fflush(stdout);
}

testing_support::Env on_x(const std::string& display) {
  return {{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"},
          {"SDL_RENDER_DRIVER", std::nullopt}};
}

// The picture's pixels as the window shows them at scale 1, 0xRRGGBB.
std::vector<std::uint32_t> rgb_of(const device::Canvas& canvas) {
  std::vector<std::uint32_t> out(canvas.pixels().size());
  std::transform(canvas.pixels().begin(), canvas.pixels().end(), out.begin(),
                 [](std::uint8_t p) { return testing_support::rgb_of(p); });
  return out;
}

bool picture_is(const xharness::Image& shot, const device::picture::Rect& p, const std::vector<std::uint32_t>& want) {
  for (int y = 0; y < p.h; ++y) {
    const std::uint32_t* got = shot.rgb.data() + static_cast<std::size_t>(p.y + y) * shot.width + p.x;
    if (std::memcmp(got, want.data() + static_cast<std::size_t>(y) * p.w, sizeof(std::uint32_t) * p.w) != 0) {
      return false;
    }
  }
  return true;
}

// Reads the window back until its picture is want: the time from `from` to the end of
// that read-back, or nullopt after two seconds.
std::optional<double> until_on_view(xharness::XClient& client, unsigned long window, const device::picture::Rect& p,
                                    const std::vector<std::uint32_t>& want, Clock::time_point from,
                                    std::vector<double>& read_backs) {
  const Clock::time_point give_up = from + std::chrono::seconds(2);
  while (Clock::now() < give_up) {
    const Clock::time_point t = Clock::now();
    const std::optional<xharness::Image> shot = client.capture(window);
    read_backs.push_back(Ms(Clock::now() - t).count());
    if (shot && picture_is(*shot, p, want)) return Ms(Clock::now() - from).count();
  }
  return std::nullopt;
}

// One seek: what to press (a key) or where to click, and the screen it lands on.
struct Seek {
  std::string key;  // "" for a click
  int x = 0;
  std::int64_t target_ms = 0;
};

void seek_latency(int clicks) {
  std::printf("seek latency: orbiflux --player in a %d x %d window on Xvfb, paused; from the command to the\n"
              "new picture read back from the X server\n",
              kWindowW, kWindowH);
  const showtime::ShowMap map = showtime::ShowMap::of_show();
  testing_support::Xvfb x(1024, 768);
  testing_support::Launch launch;
  launch.argv = {kShow, "--player"};
  launch.env = on_x(x.display());
  launch.out = testing_support::Out::discarded;
  launch.err = testing_support::Err::inherited;
  testing_support::Child show(launch);
  xharness::XClient client(x.display());
  const unsigned long window = client.find_window("Orbiflux", std::chrono::seconds(30));
  if (window == 0) {
    std::printf("  the show's window did not appear\n");
    return;
  }
  client.move_pointer(1023, 767);
  client.move_resize(window, 0, 0, kWindowW, kWindowH);
  const device::picture::Layout layout = device::picture::fit(kWindowW, kWindowH);
  const player::view::TimelinePlace place = player::view::place_timeline(layout, kWindowH);
  client.press_key(window, "space");

  // Clicks on bar pixels spread over the whole show in a shuffled order, so that the
  // seeks go forwards and back by every distance; then the chapter keys through the
  // show and back. Consecutive targets with the same screen are left out: a seek to
  // them shows nothing new.
  std::vector<Seek> seeks;
  std::mt19937 rng(13);
  std::vector<int> xs(static_cast<std::size_t>(clicks));
  const int span = place.bar_x1 - place.bar_x0;
  for (int i = 0; i < clicks; ++i) {
    xs[static_cast<std::size_t>(i)] = place.bar_x0 + static_cast<int>(static_cast<long>(i) * span / clicks);
  }
  std::shuffle(xs.begin(), xs.end(), rng);
  seeks.reserve(xs.size() + 20);
  for (const int px : xs) seeks.push_back({"", px, *player::view::timeline_ms_at(place, map.length_ms(), px, place.bar_y)});
  seeks.push_back({"Home", 0, 0});
  std::int64_t t = 0;
  while (t < map.length_ms()) seeks.push_back({"Next", 0, t = map.next_chapter(t)});
  while (t > 0) seeks.push_back({"Prior", 0, t = map.previous_chapter(t)});
  std::vector<std::int64_t> targets(seeks.size());
  std::transform(seeks.begin(), seeks.end(), targets.begin(), [](const Seek& s) { return s.target_ms; });
  const std::vector<device::Canvas> stills = testing_support::stills_at(targets);

  std::vector<double> by_click;
  std::vector<double> by_key;
  std::vector<double> read_backs;
  int missed = 0;
  std::vector<std::uint32_t> last;
  for (std::size_t i = 0; i < seeks.size(); ++i) {
    const std::vector<std::uint32_t> want = rgb_of(stills[i]);
    if (want == last) continue;
    last = want;
    const Seek& s = seeks[i];
    if (s.key.empty()) {
      // The pointer there first, so that the click alone is timed.
      client.move_pointer(s.x, place.bar_y);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const Clock::time_point from = Clock::now();
    if (s.key.empty()) {
      client.click(window);
    } else {
      client.press_key(window, s.key);
    }
    const std::optional<double> ms = until_on_view(client, window, layout.picture, want, from, read_backs);
    if (!ms) {
      ++missed;
      continue;
    }
    (s.key.empty() ? by_click : by_key).push_back(*ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  print_spread("a click on the timeline to the picture", by_click);
  print_spread("Home, Page Down, Page Up to the picture", by_key);
  print_spread("(one read-back of the window)", read_backs);
  if (missed > 0) std::printf("  %d seeks did not show their picture within 2 s\n", missed);
  client.request_close(window);
  show.finish(std::chrono::seconds(30));
}

// The platform's window under the player, handing it the bench's own commands at the
// first waits: the command it measures from, then nothing more.
class ScriptedViewer final : public device::ViewerDisplay {
 public:
  ScriptedViewer(std::unique_ptr<device::Display> display, std::vector<device::Command> script)
      : display_(std::move(display)), window_(dynamic_cast<device::ViewerDisplay*>(display_.get())),
        script_(std::move(script)) {}

  bool ok() const { return window_ != nullptr; }
  Clock::time_point marked() const { return marked_; }
  Clock::time_point last_wait_end() const { return last_end_; }
  const std::vector<double>& late_ms() const { return late_ms_; }

  GraphResult open() override { return window_->open(); }
  bool delay(const device::Canvas& canvas, int ms) override { return window_->delay(canvas, ms); }
  void close() override { window_->close(); }
  void show(const device::Canvas& canvas) override { window_->show(canvas); }
  void set_status(const device::PlayerStatus& status) override { window_->set_status(status); }

  device::Command wait(Clock::time_point until) override {
    if (next_ < script_.size()) {
      // Each scripted command a moment after the one before, in a wait of the window's.
      window_->wait(Clock::now() + std::chrono::milliseconds(200));
      const device::Command c = script_[next_++];
      if (next_ == script_.size()) marked_ = Clock::now();
      return c;
    }
    const device::Command c = window_->wait(until);
    const Clock::time_point now = Clock::now();
    if (c.kind == Kind::timeout) {
      last_end_ = now;
      if (until != Clock::time_point::max()) late_ms_.push_back(Ms(now - until).count());
    }
    return c;
  }

 private:
  std::unique_ptr<device::Display> display_;
  device::ViewerDisplay* window_;
  std::vector<device::Command> script_;
  std::size_t next_ = 0;
  Clock::time_point marked_;
  Clock::time_point last_end_;
  std::vector<double> late_ms_;
};

// In a child on the bench's Xvfb: the player from the start with the script, played to
// the end. Prints the wall time from the last scripted command to the end of the last
// wait, the show time that was left, and how late the waits ended.
int pace(const std::string& scenario, std::int64_t at_ms) {
  const showtime::ShowMap map = showtime::ShowMap::of_show();
  std::vector<device::Command> script;
  if (scenario == "resume") {
    script = {{Kind::pause, 0}, {Kind::seek, at_ms}, {Kind::pause, 0}};  // paused there, then played on
  } else {
    script = {{Kind::seek, at_ms}};  // playing
  }
  ScriptedViewer viewer(device::make_platform_display(), script);
  if (!viewer.ok()) {
    std::printf("this build's display takes no player's commands\n");
    return 1;
  }
  const player::SteadyWallClock clock;
  player::Player(viewer, clock, map, 0).run();
  const double wall_ms = Ms(viewer.last_wait_end() - viewer.marked()).count();
  const auto played_ms = static_cast<double>(map.length_ms() - at_ms);
  const bench::Spread late = bench::spread(viewer.late_ms());
  std::printf("%.3f %.0f %.3f %.3f %.3f\n", wall_ms, played_ms, late.median, late.p99, late.max);
  return 0;
}

void pacing(std::int64_t at_ms) {
  std::printf("\npacing: the player in a window on Xvfb, from the command to the end of the show (%lld ms of waits)\n",
              static_cast<long long>(showtime::ShowMap::of_show().length_ms() - at_ms));
  testing_support::Xvfb x(1024, 768);
  for (const std::string scenario : {"resume", "seek"}) {
    testing_support::Launch launch;
    launch.argv = {bench::self_path("player_window"), "--pace", scenario, std::to_string(at_ms)};
    launch.env = on_x(x.display());
    launch.err = testing_support::Err::inherited;
    const testing_support::Result r = testing_support::run(launch);
    double wall = 0;
    double played = 0;
    bench::Spread late{};
    std::istringstream figures(r.out);
    if (!r.exited || r.status != 0 || !(figures >> wall >> played >> late.median >> late.p99 >> late.max)) {
      std::printf("  %s: the measuring run failed: %s\n", scenario.c_str(), r.describe().c_str());
      continue;
    }
    std::printf("  after a %-6s to %lld ms: wall / waits %.5f (%.1f ms for %.0f ms); waits late median %.3f ms, "
                "p99 %.3f ms, max %.3f ms\n",
                scenario == "resume" ? "resume" : "seek", static_cast<long long>(at_ms), wall / played, wall, played,
                late.median, late.p99, late.max);
    std::fflush(stdout);
  }
}

bool number(std::string_view s, std::int64_t& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size() && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--pace") {
    std::int64_t at = 0;
    return number(args[2], at) ? pace(std::string(args[1]), at) : 2;
  }
  std::int64_t seeks = 120;
  std::int64_t from_ms = 60000;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    std::int64_t& value = args[i] == "--seeks" ? seeks : from_ms;
    if ((args[i] != "--seeks" && args[i] != "--from-ms") || !number(args[i + 1], value)) seeks = 0;
  }
  if (args.size() % 2 != 0 || seeks == 0 || from_ms >= showtime::ShowMap::of_show().length_ms()) {
    std::fprintf(stderr, "usage: player_window [--seeks N] [--from-ms MS]\n");
    return 2;
  }
  if (!testing_support::xvfb_installed()) {
    std::fprintf(stderr, "player_window: Xvfb is not installed (Debian: apt-get install xvfb)\n");
    return 1;
  }
  seek_latency(static_cast<int>(seeks));
  pacing(from_ms);
  return 0;
}
