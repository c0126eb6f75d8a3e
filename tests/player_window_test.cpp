// The player in the window, seen from outside on a private X server: seeks by every key
// and by the timeline land on exactly the screen of their time, a pause holds, frame
// steps visit the waits in order, the timeline comes and goes in the margin, screenshots
// are the renderer's PNGs, a show started elsewhere plays to its farewell, the keys that
// go to the end hold it paused, and without --player no key changes anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/canvas.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/headless.h"
#include "device/picture/layout.h"
#include "tests/picture_match.h"
#include "showtime/show_map.h"
#include "tests/support/temp_dir.h"
#include "player/view/timeline.h"
#include "tests/support/x_harness.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using device::Canvas;
using device::picture::Rect;
using testing_support::Child;
using testing_support::Env;
using testing_support::Err;
using testing_support::file_contents;
using testing_support::Launch;
using testing_support::Result;
using testing_support::TempDir;
using testing_support::Xvfb;
using xharness::Image;
using xharness::XClient;

constexpr const char* kShow = ORBIFLUX_SHOW;
constexpr const char* kRender = ORBIFLUX_RENDER;
constexpr const char* kFarewell = "Shit olipa lyhyt;-)";

const showtime::ShowMap& show_map() {
  static const showtime::ShowMap map = showtime::ShowMap::of_show();
  return map;
}

// The show on its own X server, standard output read by the test.
Launch show_launch(std::vector<std::string> args, const std::string& display, const Env& more = {}) {
  Launch launch;
  launch.argv = {kShow};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = {{"DISPLAY", display},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"SDL_VIDEODRIVER", "x11"},
                {"SDL_RENDER_DRIVER", std::nullopt},
                {"ASAN_OPTIONS", testing_support::asan_without_leak_check()}};
  for (const auto& [name, value] : more) launch.env[name] = value;
  launch.err = Err::captured;
  return launch;
}

// Pixels of a screenshot within a rectangle.
Image crop(const Image& shot, const Rect& r) {
  Image out;
  out.width = r.w;
  out.height = r.h;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) out.rgb.push_back(shot.at(x, y));
  }
  return out;
}

bool all_black(const Image& shot, const Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (shot.at(x, y) != 0) return false;
    }
  }
  return true;
}

// The show in its window on an X server of its own, the window moved to the screen's
// corner and sized for the test: 640 x 560 leaves 40 black rows below the picture, room
// for the timeline; at 640 x 480 there is none.
class ShowWindow {
 public:
  explicit ShowWindow(std::vector<std::string> args, int height_px = 560, const Env& more = {},
                      int screen_w = 1024, int screen_h = 768)
      : x_(screen_w, screen_h), show_(show_launch(std::move(args), x_.display(), more)), client_(x_.display()) {
    window_ = client_.find_window("Orbiflux", 30s);
    if (window_ == 0) return;
    // The pointer out of the way, so that only the test's own moves show the timeline.
    client_.move_pointer(screen_w - 1, screen_h - 1);
    if (height_px > 0) client_.move_resize(window_, 0, 0, 640, height_px);
    const auto [w, h] = client_.size(window_);
    width_ = w;
    height_ = h;
  }

  bool found() const { return window_ != 0; }
  XClient& client() { return client_; }
  Child& show() { return show_; }
  unsigned long window() const { return window_; }
  device::picture::Layout layout() const { return device::picture::fit(width_, height_); }
  player::view::TimelinePlace timeline() const { return player::view::place_timeline(layout(), height_); }
  Rect whole() const { return {0, 0, width_, height_}; }

  void key(const std::string& name) { client_.press_key(window_, name); }
  // The pointer moved to window pixel (x, y) and the left button clicked there at once:
  // also within the moment after the pointer's coming in gave the window the focus.
  void click(int x, int y) {
    client_.move_pointer(x, y);
    client_.click(window_);
  }
  std::optional<Image> shot() { return client_.capture(window_); }

  // Waits up to timeout for the picture to be the still (the rest of the window is not
  // looked at) and the title to be title ("" for any); "" once both are, else what differs.
  std::string await(const Canvas& still, const std::string& title = "", Clock::duration timeout = 10s) {
    const device::picture::Layout l = layout();
    std::string diff = "no screenshot";
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
      if (const std::optional<Image> s = shot()) {
        diff = testing_support::difference(crop(*s, l.picture), still, l.scale, 0, 0);
        const std::string t = client_.title(window_);
        if (diff.empty() && !title.empty() && t != title) diff = "titled '" + t + "', not '" + title + "'";
      }
      if (!diff.empty()) std::this_thread::sleep_for(20ms);
    } while (!diff.empty() && Clock::now() < deadline);
    return diff;
  }

  // Waits up to timeout until the rectangle is all black (want_black) or is not.
  bool await_black(const Rect& r, bool want_black, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
      if (const std::optional<Image> s = shot(); s && all_black(*s, r) == want_black) return true;
      std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return false;
  }

 private:
  Xvfb x_;
  Child show_;
  XClient client_;
  unsigned long window_ = 0;
  int width_ = 0;
  int height_ = 0;
};

class PlayerWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::xvfb_installed()) {
      GTEST_SKIP() << "Xvfb is not installed, so the window cannot be tested (Debian: apt-get install xvfb)";
    }
  }
};

std::string title_of(std::int64_t ms, bool paused) {
  const auto chapters = show_map().chapters();
  return "Orbiflux - " + std::string(chapters[show_map().chapter_at(ms)].name) + (paused ? " (paused)" : "");
}

// One step of the viewer's: a key, or a click on the timeline at a show time.
struct Step {
  std::string key;          // a keysym name, or "" for the click
  std::int64_t click_ms = 0;
};

// Paused, every way of seeking lands on exactly the screen of its time, forwards and
// back, in every chapter; the title names the chapter and the pause. Closed, the show
// ends with status 130.
TEST_F(PlayerWindow, SeeksLandExactly) {
  const showtime::ShowMap& map = show_map();
  const auto chapters = map.chapters();
  ShowWindow w({"--player", "--from", "20000"});
  ASSERT_TRUE(w.found()) << "no window titled Orbiflux";
  const player::view::TimelinePlace place = w.timeline();

  // What each step asks for, worked out from the map of the show; the first two pause
  // and go to the start.
  std::vector<Step> steps{{"space", 0}, {"Home", 0}};
  for (std::size_t i = 1; i <= chapters.size(); ++i) steps.push_back({"Next", 0});  // through to the end
  steps.push_back({"Left", 0});
  steps.push_back({"Prior", 0});
  steps.push_back({"Prior", 0});  // within the chapter's first second: the one before
  steps.push_back({"Right", 0});
  for (std::size_t i = chapters.size(); i-- > 0;) {  // back through every chapter on the timeline
    const std::int64_t end = i + 1 < chapters.size() ? chapters[i + 1].start_ms : map.length_ms();
    steps.push_back({"", chapters[i].start_ms + (end - chapters[i].start_ms) * 2 / 3});
  }
  steps.push_back({"Right", 0});
  steps.push_back({"Home", 0});
  std::vector<std::int64_t> targets;
  std::vector<int> click_x;
  std::int64_t t = 20000;  // about: the first steps do not depend on it
  for (Step& s : steps) {
    click_x.push_back(0);
    if (s.key == "Home") t = 0;
    if (s.key == "Next") t = map.next_chapter(t);
    if (s.key == "Prior") t = map.previous_chapter(t);
    if (s.key == "Left") t = std::max<std::int64_t>(0, t - 5000);
    if (s.key == "Right") t = std::min(map.length_ms(), t + 5000);
    if (s.key.empty()) {
      // The pixel of the bar nearest the time, and the time that pixel stands for.
      click_x.back() = player::view::timeline_x(place, s.click_ms, map.length_ms());
      t = *player::view::timeline_ms_at(place, map.length_ms(), click_x.back(), place.bar_y);
    }
    targets.push_back(t);
  }
  const std::vector<Canvas> stills = testing_support::stills_at(targets);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (s.key.empty()) {
      w.click(click_x[i], place.bar_y);
    } else {
      w.key(s.key);
    }
    if (i == 0) continue;  // paused somewhere near 20,000 ms
    const std::string what = (s.key.empty() ? "a click" : s.key) + " to " + std::to_string(targets[i]);
    ASSERT_EQ(w.await(stills[i], title_of(targets[i], true)), "") << "step " << i << ", " << what;
  }
  w.client().request_close(w.window());
  const Result r = w.show().finish(30s);
  EXPECT_TRUE(r.exited && r.status == 130) << r.describe();
  EXPECT_EQ(r.out, "");
}

// Paused, no show time passes: the window, its timeline's clock and its title stay as
// they are. Resumed, the show moves on.
TEST_F(PlayerWindow, PauseHolds) {
  ShowWindow w({"--player", "--from", "55000"});  // the star destroyer, a new picture every 30 ms
  ASSERT_TRUE(w.found());
  std::this_thread::sleep_for(300ms);
  w.key("space");
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (w.client().title(w.window()) != "Orbiflux - Star destroyer (paused)" && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(w.client().title(w.window()), "Orbiflux - Star destroyer (paused)");
  // The paused picture, and its status, presented: two shots 100 ms apart agree.
  std::optional<Image> first = w.shot();
  const Clock::time_point settle_until = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::this_thread::sleep_for(100ms);
    std::optional<Image> next = w.shot();
    const bool agree = first && next && first->rgb == next->rgb;
    first = std::move(next);
    if (agree || Clock::now() >= settle_until) break;
  }
  std::this_thread::sleep_for(1000ms);  // the timeline still on view
  const std::optional<Image> later = w.shot();
  ASSERT_TRUE(first && later);
  EXPECT_EQ(first->rgb, later->rgb) << "the picture or the timeline's clock moved on while paused";
  EXPECT_FALSE(all_black(*later, w.timeline().box)) << "the timeline is on view";
  EXPECT_EQ(w.client().title(w.window()), "Orbiflux - Star destroyer (paused)");

  w.key("space");
  const device::picture::Rect picture = w.layout().picture;
  bool moved = false;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
  while (!moved && Clock::now() < until) {
    if (const std::optional<Image> s = w.shot()) moved = crop(*s, picture).rgb != crop(*later, picture).rgb;
  }
  EXPECT_TRUE(moved) << "resumed, the show did not move on";
  EXPECT_EQ(w.client().title(w.window()), "Orbiflux - Star destroyer");
}

// '.' and ',' step through the waits in order, each picture the screen of its wait's
// start, among the star destroyer's frames.
TEST_F(PlayerWindow, FrameStepsVisitTheWaitsInOrder) {
  const showtime::ShowMap& map = show_map();
  ShowWindow w({"--player", "--from", "20000"});
  ASSERT_TRUE(w.found());
  w.key("space");
  // A known place to step from: where a click on the timeline near 60,000 ms goes.
  const player::view::TimelinePlace place = w.timeline();
  const int x = player::view::timeline_x(place, 60000, map.length_ms());
  const std::int64_t from = *player::view::timeline_ms_at(place, map.length_ms(), x, place.bar_y);
  w.click(x, place.bar_y);
  std::vector<std::string> keys;
  std::vector<std::int64_t> visits;
  std::int64_t t = from;
  for (int i = 0; i < 6; ++i) {
    keys.emplace_back("period");
    visits.push_back(t = map.next_wait(t));
  }
  for (int i = 0; i < 4; ++i) {
    keys.emplace_back("comma");
    visits.push_back(t = map.previous_wait(t));
  }
  const std::vector<Canvas> stills = testing_support::stills_at(visits);
  ASSERT_EQ(w.await(testing_support::stills_at({from}).front(), title_of(from, true)), "");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    w.key(keys[i]);
    ASSERT_EQ(w.await(stills[i], title_of(visits[i], true)), "") << keys[i] << " to " << visits[i];
  }
}

// Started at a moment, the window plays on to the show's end and its farewell, with the
// player or without.
TEST_F(PlayerWindow, FromAMomentToTheFarewell) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--from", "86500"}, {"--player", "--from", "86500"}}) {
    ShowWindow w(args, 0);
    ASSERT_TRUE(w.found()) << args.front();
    const Result r = w.show().finish(30s);
    EXPECT_TRUE(r.exited && r.status == 0) << args.front() << ": " << r.describe();
    EXPECT_EQ(r.out, kFarewell) << args.front();
    EXPECT_EQ(r.err, "") << args.front();
  }
}

// Page Down in the last chapter, and End, take the playing show to its end and hold the
// last screen there, paused; played on from there, the show ends with its farewell.
TEST_F(PlayerWindow, TheEndKeysHoldTheLastScreenPaused) {
  const std::int64_t end = show_map().length_ms();
  const Canvas last = testing_support::stills_at({end}).front();
  for (const char* key : {"Next", "End"}) {
    SCOPED_TRACE(key);
    ShowWindow w({"--player", "--from", "85000"}, 0);
    ASSERT_TRUE(w.found());
    w.key(key);
    ASSERT_EQ(w.await(last, title_of(end, true)), "");
    EXPECT_TRUE(w.show().running()) << "the show ended instead of holding its end";
    w.key("space");
    const Result r = w.show().finish(30s);
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
    EXPECT_EQ(r.out, kFarewell);
    EXPECT_EQ(r.err, "");
  }
}

class TimelineOnView : public PlayerWindow, public testing::WithParamInterface<const char*> {};

// A control key brings the timeline on view for 2 s, also while paused: in the black
// margin below the picture where there is one, the picture untouched; over the picture's
// bottom edge where there is none, and the picture whole again once it hides. The same
// through each presenter: the window's own pixels, and SDL's renderers.
TEST_P(TimelineOnView, ComesOnAKeyAndHidesAfterTwoSeconds) {
  const Canvas still = testing_support::stills_at({5000}).front();
  Env renderer;
  if (*GetParam() != '\0') renderer["SDL_RENDER_DRIVER"] = GetParam();
  for (const int height : {560, 480}) {
    SCOPED_TRACE(height == 560 ? "with a margin" : "without one");
    ShowWindow w({"--player", "--from", "20000"}, height, renderer);
    ASSERT_TRUE(w.found());
    w.key("space");
    w.key("Home");
    w.key("Right");  // paused at 5,000 ms
    const player::view::TimelinePlace place = w.timeline();
    EXPECT_EQ(place.box.y, height == 560 ? 520 : 460);
    ASSERT_TRUE(w.await_black(place.box, false, std::chrono::seconds(5))) << "the timeline did not come";
    const Clock::time_point came = Clock::now();
    if (height == 560) {
      // While it is on view, the picture is the still, every pixel.
      ASSERT_EQ(w.await(still), "");
      const std::optional<Image> s = w.shot();
      ASSERT_TRUE(s);
      EXPECT_FALSE(all_black(*s, place.box)) << "it went before the picture could be looked at";
    }
    ASSERT_TRUE(w.await_black(place.box, true, std::chrono::seconds(5))) << "the timeline did not hide";
    const auto on_view = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - came);
    EXPECT_GE(on_view.count(), 1500);
    EXPECT_LE(on_view.count(), 2600);
    // Hidden, the window is the picture on black once more.
    const std::optional<Image> s = w.shot();
    ASSERT_TRUE(s);
    EXPECT_EQ(testing_support::difference(*s, still, 1, 0, height == 560 ? 40 : 0), "");
    // A mouse move brings it back.
    w.client().move_pointer(300, 300);
    EXPECT_TRUE(w.await_black(place.box, false, std::chrono::seconds(5))) << "a mouse move did not bring it";
  }
}

INSTANTIATE_TEST_SUITE_P(Presenters, TimelineOnView, testing::Values("", "software", "opengl"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(*info.param == '\0' ? "WindowPixels" : info.param);
                         });

// The show time in a screenshot's name, orbiflux-NNNNNN[-K].png.
std::int64_t named_ms(const std::string& name) { return std::stoll(name.substr(9, name.find_first_of("-.", 9) - 9)); }

// F12 and Ctrl+F5, with the player or without, write the canvas on view into
// $XDG_PICTURES_DIR as orbiflux-render --png writes it at the window's scale, named by
// the show time on view; a second at one time takes the next name; each is reported in
// one line on standard error, and standard output keeps only the farewell.
TEST_F(PlayerWindow, ScreenshotsAreTheRenderersStills) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int screen_w, screen_h, scale;
  };
  const Case cases[] = {
      {"without the player, at scale 1", {"--from", "84000"}, 1024, 768, 1},
      {"under the player, paused, at scale 2", {"--player", "--from", "84000"}, 1400, 1050, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir pictures("pictures");
    ShowWindow w(c.args, -1, {{"XDG_PICTURES_DIR", pictures.path()}}, c.screen_w, c.screen_h);
    ASSERT_TRUE(w.found());
    ASSERT_EQ(w.layout().scale, c.scale);
    const bool paused = c.args.front() == "--player";
    if (paused) w.key("space");
    std::this_thread::sleep_for(300ms);
    w.key("F12");
    w.client().press_keys(w.window(), {"Control_L", "F5"});
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (testing_support::names_in(pictures.path()).size() < 2 && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    std::vector<std::string> names = testing_support::names_in(pictures.path());
    ASSERT_EQ(names.size(), 2U);
    // In the order taken: by time, and the second at one time after the first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::make_pair(named_ms(a), a.size()) < std::make_pair(named_ms(b), b.size());
    });
    if (paused) {
      // Both at the one moment: the second takes the next name.
      EXPECT_EQ(names[1], names[0].substr(0, 15) + "-2.png");
      w.key("space");
    }
    for (const std::string& name : names) {
      const std::int64_t at = named_ms(name);
      EXPECT_GE(at, 84000);
      EXPECT_LT(at, 85974) << "the credits page is on view until then";
      const TempDir rendered("rendered");
      Launch render;
      render.argv = {kRender, "--png", rendered / "still.png", "--at", std::to_string(at), "--scale",
                     std::to_string(c.scale)};
      const Result made = testing_support::run(render);
      ASSERT_TRUE(made.exited && made.status == 0) << made.describe();
      EXPECT_EQ(file_contents(pictures / name), file_contents(rendered / "still.png")) << name;
    }
    const Result r = w.show().finish(30s);
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
    EXPECT_EQ(r.out, kFarewell);
    EXPECT_EQ(r.err, "orbiflux: screenshot saved as " + (pictures / names[0]) + "\norbiflux: screenshot saved as " +
                         (pictures / names[1]) + "\n");
  }
}

class PlayerKeyWithoutPlayer : public PlayerWindow, public testing::WithParamInterface<const char*> {};

// Without --player the player's keys do nothing: the show keeps its picture and its pace.
// The key comes during the credits page (on view from 82,974 to 85,974 ms), which a
// show from 84,000 ms shows first; the show ends when its waits are over, 3,964 ms after
// its window first showed the page.
TEST_P(PlayerKeyWithoutPlayer, ChangesNothing) {
  const Canvas page = testing_support::stills_at({84000}).front();
  ShowWindow w({"--from", "84000"}, 0);
  ASSERT_TRUE(w.found());
  const Clock::time_point seen = Clock::now();
  std::this_thread::sleep_until(seen + 700ms);
  w.key(GetParam());
  // Looked at 800 ms after the key, when its effect would be on view, well before the page's end.
  std::this_thread::sleep_until(seen + 1500ms);
  EXPECT_EQ(w.await(page, "Orbiflux", 1s), "");
  const Result r = w.show().finish(30s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - seen).count();
  EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
  EXPECT_EQ(r.out, kFarewell);
  // Found within 20 ms of its first picture; ended within a moment of its last wait.
  EXPECT_GE(took, 3964 - 50) << "the key hastened the show";
  EXPECT_LE(took, 3964 + 600) << "the key held the show up";
}

INSTANTIATE_TEST_SUITE_P(EveryControlKey, PlayerKeyWithoutPlayer,
                         testing::Values("space", "Left", "Right", "comma", "period", "Prior", "Next", "Home", "End",
                                         "bracketleft", "bracketright"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
