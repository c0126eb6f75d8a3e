// The window seen from outside on Wayland, on a private weston (support/weston.h): what
// its output holds during a wait, at each scale and in fullscreen; the whole show played
// to its farewell, its pictures checked on the way; a close from the window's own close
// button; the compositor going away; and the player's keys.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/canvas.h"
#include "tests/support/child_process.h"
#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "tests/picture_match.h"
#include "showtime/show_map.h"
#include "tests/support/weston.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::Child;
using testing_support::Err;
using testing_support::Launch;
using testing_support::Result;
using testing_support::Weston;
using testing_support::WestonOutput;

constexpr const char* kPictureProgram = WINDOW_PICTURE;
constexpr const char* kShow = ORBIFLUX_SHOW;
constexpr const char* kFarewell = "Shit olipa lyhyt;-)";
constexpr const char* kNoDisplay = "Graphics error: Graphics hardware not detected\nPress any key to halt:";

// libdecor's decorations (SDL draws them itself on a compositor such as weston, which
// draws none): a title bar this high above the window, ending in buttons this wide, the
// close button last.
constexpr int kTitleBarPx = 24;
constexpr int kButtonPx = 32;

// A program of ours on the compositor, its standard output read by the test; what it
// says on standard error goes to the test's log. LeakSanitizer is off in it, as in any
// child that opens a window (asan_without_leak_check): libdecor's plugin, like the GL
// drivers, holds memory until exit and is unloaded by then.
Launch on(const Weston& weston, std::vector<std::string> argv) {
  Launch launch;
  launch.argv = std::move(argv);
  launch.env = weston.client_env();
  launch.env["ASAN_OPTIONS"] = testing_support::asan_without_leak_check();
  launch.err = Err::inherited;
  return launch;
}

// Screenshots of the output until one passes check (which returns what is wrong, empty
// for nothing) or the time is up; what the last one had wrong.
template <typename Check>
std::string look_until(Weston& weston, Clock::time_point until, const Check& check) {
  std::string wrong = "no screenshot";
  do {
    if (const auto shot = weston.screenshot()) wrong = check(*shot);
    if (!wrong.empty()) std::this_thread::sleep_for(50ms);
  } while (!wrong.empty() && Clock::now() < until);
  return wrong;
}

// Where the canvas at this scale is on the output: nullopt if it is not there.
std::optional<std::pair<int, int>> find_window_picture(Weston& weston, const device::Canvas& canvas, int scale,
                                                       Clock::time_point until) {
  std::optional<std::pair<int, int>> at;
  look_until(weston, until, [&](const xharness::Image& shot) {
    at = testing_support::find_picture(shot, canvas, scale);
    return at ? std::string() : std::string("not found");
  });
  return at;
}

// Waits until the output is no longer as it was in before, a screenshot taken before a
// program was launched: its window is on view then. Empty once it is, else what is wrong.
std::string await_window(Weston& weston, const xharness::Image& before, Clock::time_point until) {
  return look_until(weston, until, [&](const xharness::Image& shot) {
    return shot.width == before.width && shot.height == before.height && shot.rgb == before.rgb
               ? std::string("the output is as it was before the launch")
               : std::string();
  });
}

class Wayland : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::weston_installed()) {
      GTEST_SKIP() << "weston is not installed, so the window cannot be tested on Wayland (Debian: apt-get install weston)";
    }
  }
};

struct ScreenCase {
  const char* name;
  WestonOutput output;
  std::vector<unsigned long> keys;  // pressed together once the picture is shown (X keysyms)
  int presses;                      // how many times, a second apart
  int scale;          // the picture's scale, in device pixels
  // Where the picture's top-left corner is on the output, black all around it there; or,
  // for a window whose place the compositor chose, nullopt: then it is looked for.
  std::optional<std::pair<int, int>> at;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class WaylandScreen : public Wayland, public testing::WithParamInterface<ScreenCase> {};

// The picture held by a long wait, read from the compositor's output, is the headless
// canvas at the largest whole scale that fits, every canvas pixel a block of device pixels.
TEST_P(WaylandScreen, ShowsTheCanvasScaled) {
  const ScreenCase& c = GetParam();
  const device::Canvas canvas = testing_support::headless_test_picture();
  Weston weston(c.output);
  Child picture(on(weston, {kPictureProgram}));
  ASSERT_EQ(picture.read_line(30s), "shown");
  for (int i = 0; i < c.presses; ++i) {
    if (i > 0) std::this_thread::sleep_for(1s);
    weston.press_keys(c.keys);
  }
  const Clock::time_point until = Clock::now() + 10s;
  if (c.at) {
    const int ox = c.at->first;
    const int oy = c.at->second;
    EXPECT_EQ(look_until(weston, until,
                         [&](const xharness::Image& shot) {
                           return testing_support::difference(shot, canvas, c.scale, ox, oy);
                         }),
              "");
  } else {
    EXPECT_TRUE(find_window_picture(weston, canvas, c.scale, until))
        << "the picture at scale " << c.scale << " is nowhere on the output";
  }
  EXPECT_TRUE(picture.running()) << "the picture program ended before its wait was over";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaylandScreen,
    testing::Values(
        // 1600 x 1000 leaves room for 640 x 480 only; 1920 x 1100 for twice that.
        ScreenCase{"Scale1", {1600, 1000, 1, true}, {}, 0, 1, std::nullopt},
        ScreenCase{"Scale2", {1920, 1100, 1, true}, {}, 0, 2, std::nullopt},
        // A HiDPI output: 1280 x 800 logical pixels, twice as many device pixels each way.
        // The window is 640 x 480 logical pixels, so the picture is at scale 2 in device pixels.
        ScreenCase{"HiDpiOutput", {2560, 1600, 2, true}, {}, 0, 2, std::nullopt},
        // Fullscreen fills the output: scale 2 there, centred on black.
        ScreenCase{"F11Fullscreen", {1600, 1000, 1, true}, {XK_F11}, 1, 2, std::make_pair(160, 20)},
        ScreenCase{"AltEnterFullscreen", {1600, 1000, 1, true}, {XK_Alt_L, XK_Return}, 1, 2, std::make_pair(160, 20)},
        // Out of fullscreen again, the window's picture is back at scale 1, its title bar
        // and frame drawn anew by then and nothing of them over it.
        ScreenCase{"F11AndBack", {1600, 1000, 1, true}, {XK_F11}, 2, 1, std::nullopt},
        ScreenCase{"HiDpiFullscreen", {2560, 1600, 2, true}, {XK_F11}, 1, 3, std::make_pair(320, 80)}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// A resize redraws the picture at the new size's scale: maximized (the title bar's middle
// button), the window fills the output but its title bar, which leaves room for scale 2,
// centred across the output's width; restored, it is at scale 1 again.
TEST_F(Wayland, ResizedWindowShowsTheCanvasAtItsNewScale) {
  const device::Canvas canvas = testing_support::headless_test_picture();
  Weston weston({1600, 1000, 1, true});
  Child picture(on(weston, {kPictureProgram}));
  ASSERT_EQ(picture.read_line(30s), "shown");
  const auto window = find_window_picture(weston, canvas, 1, Clock::now() + 10s);
  ASSERT_TRUE(window) << "the window's picture at scale 1 is nowhere on the output";
  const auto [left, top] = *window;
  weston.click(left + device::Canvas::width - kButtonPx * 3 / 2, top - kTitleBarPx / 2);
  const auto maximized = find_window_picture(weston, canvas, 2, Clock::now() + 10s);
  ASSERT_TRUE(maximized) << "the maximized window's picture at scale 2 is nowhere on the output";
  EXPECT_EQ(maximized->first, (1600 - 2 * device::Canvas::width) / 2);
  weston.click(1600 - kButtonPx * 3 / 2, kTitleBarPx / 2);
  EXPECT_TRUE(find_window_picture(weston, canvas, 1, Clock::now() + 10s))
      << "the restored window's picture at scale 1 is nowhere on the output";
  EXPECT_TRUE(picture.running()) << "the picture program ended before its wait was over";
}

// Show times (ms) at which the show holds a picture for two seconds or more, and the
// picture held there, from the show played headless.
struct Hold {
  std::int64_t from_ms, to_ms;
  device::Canvas canvas;
};

std::vector<Hold> long_holds(const std::vector<std::int64_t>& moments_ms) {
  std::vector<Hold> holds;
  testing_support::Headless headless([&](const device::Canvas& canvas, std::int64_t start_ms, int ms) {
    for (const std::int64_t t : moments_ms) {
      if (t >= start_ms && t < start_ms + ms) holds.push_back({start_ms, start_ms + ms, canvas});
    }
  });
  esitys();
  return holds;
}

// The whole show plays on Wayland as on X11: the logo's word, the star destroyer's title
// card and the credits each on view during their long waits, at scale 1 on this output,
// then the farewell line and status 0.
TEST_F(Wayland, ShowPlaysToItsFarewell) {
  const std::vector<Hold> holds = long_holds({4000, 49424, 84500});
  ASSERT_EQ(holds.size(), 3U);
  Weston weston({1600, 1000, 1, true});
  const Clock::time_point start = Clock::now();  // the show's time 0 comes a little later
  Child show(on(weston, {kShow}));
  for (const Hold& hold : holds) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(hold.from_ms));
    EXPECT_TRUE(find_window_picture(weston, hold.canvas, 1, start + std::chrono::milliseconds(hold.to_ms + 1000)))
        << "the picture held from " << hold.from_ms << " to " << hold.to_ms << " ms was not on the output";
  }
  const Result r = show.finish(60s);
  ASSERT_FALSE(r.hung) << "the show did not end";
  EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
  EXPECT_EQ(r.out, kFarewell);
}

// The window's close button ends the show at once, as an interrupted program: status 130,
// and no farewell line. (A compositor closes a window through the same request.)
TEST_F(Wayland, CloseButtonEndsTheShowWithStatus130) {
  const std::vector<Hold> holds = long_holds({4000});
  ASSERT_EQ(holds.size(), 1U);
  Weston weston({1600, 1000, 1, true});
  const Clock::time_point start = Clock::now();
  Child show(on(weston, {kShow}));
  std::this_thread::sleep_until(start + std::chrono::milliseconds(holds[0].from_ms));
  const auto at = find_window_picture(weston, holds[0].canvas, 1, start + std::chrono::milliseconds(holds[0].to_ms));
  ASSERT_TRUE(at) << "the show's window was not found";
  const auto [left, top] = *at;
  weston.click(left + device::Canvas::width - kButtonPx / 2, top - kTitleBarPx / 2);
  const Result r = show.finish(30s);
  ASSERT_FALSE(r.hung) << "the show did not end after its close button was clicked "
                          "(without libdecor's plugin there is none: apt-get install libdecor-0-plugin-1-cairo)";
  ASSERT_TRUE(r.exited) << "ended by signal " << r.status;
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
}

// The compositor going away mid-show is a lost display, as on X11: one line on standard
// error that says so, status 1, no farewell. (SDL itself makes a quit event of it, which
// is not to be taken for a close.)
TEST_F(Wayland, CompositorGoneEndsTheShowWithStatus1) {
  Weston weston({1600, 1000, 1, true});
  Launch launch = on(weston, {kShow});
  launch.err = Err::captured;
  const auto before = weston.screenshot();
  ASSERT_TRUE(before);
  Child show(launch);
  ASSERT_EQ(await_window(weston, *before, Clock::now() + 30s), "") << "the show's window did not appear";
  std::this_thread::sleep_for(1500ms);  // well into the show's waits
  weston.crash();
  const Result r = show.finish(30s);
  ASSERT_FALSE(r.hung) << "the show did not end when its compositor went away";
  EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
}

// A compositor that stops answering (stopped, or hung) is no display at start-up: the
// failed start-up's two lines; during the show, it ends the show with one line that names
// it, as on X11, never a hang.
TEST_F(Wayland, SilentCompositorIsNoDisplayOrEndsTheShowWithStatus1) {
  struct Case {
    const char* what;
    bool at_start;
  };
  for (const Case c : {Case{"stopped before the show starts", true}, Case{"stopped during the show", false}}) {
    SCOPED_TRACE(c.what);
    Weston weston({1600, 1000, 1, true});
    Launch launch = on(weston, {kShow});
    launch.err = Err::captured;
    if (c.at_start) weston.stop();
    const auto before = c.at_start ? std::nullopt : weston.screenshot();
    ASSERT_TRUE(c.at_start || before);
    Child show(launch);
    if (!c.at_start) {
      ASSERT_EQ(await_window(weston, *before, Clock::now() + 30s), "") << "the show's window did not appear";
      std::this_thread::sleep_for(1500ms);
      weston.stop();
    }
    const Result r = show.finish(30s);
    ASSERT_FALSE(r.hung) << "the show did not end when its compositor stopped answering";
    if (c.at_start) {
      EXPECT_TRUE(r.exited && r.status == 1 && r.out == kNoDisplay && r.err.empty()) << r.describe();
    } else {
      EXPECT_TRUE(r.exited && r.status == 1 && r.out.empty()) << r.describe();
      EXPECT_NE(r.err.find("orbiflux: the Wayland display orbiflux-wayland stopped answering"), std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    }
  }
}

// On Wayland the window's pixels are kept in memory files, which a file size limit
// holds to its size: one too low for them ends the show with one line that says so and
// status 1, rather than a crash in the libraries that make them. One high enough for the
// window's buffers at scale 1 plays.
TEST_F(Wayland, FileSizeLimitTooLowForTheWindowIsOneLineAndStatus1) {
  Weston weston({1600, 1000, 1, true});
  for (const rlim_t limit_kb : {100, 8000}) {
    SCOPED_TRACE(std::to_string(limit_kb) + " KB");
    Launch launch = on(weston, {kPictureProgram, "500"});
    launch.err = Err::captured;
    launch.file_size_limit = limit_kb * 1024;
    const Result r = testing_support::run(launch, 60s);
    if (limit_kb == 100) {
      EXPECT_TRUE(r.exited && r.status == 1 && r.out.empty()) << r.describe();
      EXPECT_EQ(r.err, "orbiflux: the file size limit (100 KB) is too low for the window, whose pixels are kept in "
                       "memory files: raise it or lift it (ulimit -f unlimited)\n");
    } else {
      EXPECT_TRUE(r.exited && r.status == 0 && r.out == "shown\n") << r.describe();
    }
  }
}

// A compositor with no input seat (weston's headless backend) is no display the show can
// use: the failed start-up's two lines and status 1. (SDL 2.26 would take the missing
// seat for granted inside SDL_Init and die of SIGSEGV.) orbiflux --check-display says
// so, and where a window opens, says that.
TEST_F(Wayland, CompositorWithoutSeatIsNoGraphicsHardware) {
  Weston weston({1600, 1000, 1, false});
  Launch launch = on(weston, {kShow});
  launch.err = Err::captured;
  const Result r = testing_support::run(launch, 60s);
  EXPECT_TRUE(r.exited && r.status == 1 && r.out == kNoDisplay) << r.describe();
  launch.argv.emplace_back("--check-display");
  const std::string name = *launch.env["WAYLAND_DISPLAY"];
  const Result check = testing_support::run(launch, 60s);
  EXPECT_TRUE(check.exited && check.status == 1 && check.err.empty()) << check.describe();
  EXPECT_EQ(check.out, "orbiflux: no window can open here: the Wayland display " + name +
                           " (WAYLAND_DISPLAY) has no input seat (a headless compositor): no window can take "
                           "keys there\n");

  Weston seated({1600, 1000, 1, true});
  Launch opens = on(seated, {kShow, "--check-display"});
  opens.err = Err::captured;
  const Result fine = testing_support::run(opens, 60s);
  EXPECT_TRUE(fine.exited && fine.status == 0 && fine.err.empty()) << fine.describe();
  EXPECT_EQ(fine.out, "orbiflux: the Wayland display " + *opens.env["WAYLAND_DISPLAY"] +
                          " answers: the show's window opens there\n");
}

// Under the player the window on Wayland is steered as on X11: paused, a key seeks to
// exactly the screen of its time, forwards and back. A key that changes no picture (half
// speed) brings the timeline over the picture's bottom edge, and when it goes the
// picture's rows under it are as they were.
TEST_F(Wayland, PlayerKeysSeekToTheStillsOfTheirTimes) {
  const std::vector<Hold> holds = long_holds({4000});
  ASSERT_EQ(holds.size(), 1U);
  const std::int64_t from = holds[0].from_ms;
  const showtime::ShowMap map = showtime::ShowMap::of_show();
  const std::int64_t next = map.next_chapter(from);
  ASSERT_GE(next, holds[0].to_ms) << "a chapter starts within the hold: the pause's time would decide the seek";
  const std::int64_t back = std::max<std::int64_t>(0, next - 5000);
  const std::vector<device::Canvas> stills = testing_support::stills_at({next, back});

  Weston weston({1600, 1000, 1, true});
  Child show(on(weston, {kShow, "--player", "--from", std::to_string(from)}));
  const auto at = find_window_picture(weston, holds[0].canvas, 1, Clock::now() + 10s);
  ASSERT_TRUE(at) << "the show's window was not found";
  const auto [left, top] = *at;
  // What differs between the window's picture and a still (the output around it aside).
  const auto looks = [left = left, top = top](const device::Canvas& still) {
    return [&still, left, top](const xharness::Image& shot) {
      xharness::Image picture;
      picture.width = device::Canvas::width;
      picture.height = device::Canvas::height;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) picture.rgb.push_back(shot.at(left + x, top + y));
      }
      return testing_support::difference(picture, still, 1, 0, 0);
    };
  };
  weston.press_key(XK_space);
  weston.press_key(XK_Next);
  EXPECT_EQ(look_until(weston, Clock::now() + 10s, looks(stills[0])), "") << "Page Down to " << next << " ms";
  weston.press_key(XK_Left);
  EXPECT_EQ(look_until(weston, Clock::now() + 10s, looks(stills[1])), "") << "Left to " << back << " ms";

  weston.press_key(XK_bracketleft);
  EXPECT_NE(look_until(weston, Clock::now() + 2s,
                       [&](const xharness::Image& shot) {
                         return looks(stills[1])(shot).empty() ? std::string("the still alone") : std::string();
                       }),
            "the still alone")
      << "no timeline over the picture";
  EXPECT_EQ(look_until(weston, Clock::now() + 5s, looks(stills[1])), "")
      << "the timeline went, the picture under it not drawn again";
  EXPECT_TRUE(show.running()) << "the show ended while paused";
}

}  // namespace
