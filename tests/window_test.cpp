// The window seen from outside, on a private X server: what the screen holds during a
// wait, how a close request and signals end the show, and SDL's offscreen driver when
// named. (Start-up without a display is in hostile_show_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/canvas.h"
#include "tests/support/child_process.h"
#include "tests/headless.h"
#include "tests/picture_match.h"
#include "tests/support/png_reader.h"
#include "tests/support/x_harness.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::difference;
using testing_support::Env;
using testing_support::Err;
using testing_support::Launch;
using testing_support::Result;
using testing_support::window_difference;
using testing_support::Xvfb;
using xharness::XClient;

constexpr const char* kPictureProgram = WINDOW_PICTURE;
constexpr const char* kShow = ORBIFLUX_SHOW;
constexpr const char* kTitle = "Orbiflux";
constexpr const char* kIconPng = WINDOW_ICON_PNG;

// The environment of a program shown on the given X display and nowhere else.
Env on_x(const std::string& display, std::optional<std::string> renderer = std::nullopt) {
  return {{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"},
          {"SDL_RENDER_DRIVER", std::move(renderer)}};
}

// A program of ours, its standard output read by the test; what it says on standard
// error goes to the test's log.
Launch program(std::vector<std::string> argv, Env env) {
  Launch launch;
  launch.argv = std::move(argv);
  launch.env = std::move(env);
  launch.err = Err::inherited;
  return launch;
}

class Window : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::xvfb_installed()) {
      GTEST_SKIP() << "Xvfb is not installed, so the window cannot be tested (Debian: apt-get install xvfb)";
    }
  }
};

struct Placement {
  int x, y, width, height;
};

struct ScreenCase {
  const char* name;
  int screen_w, screen_h;          // the X screen
  const char* renderer;            // SDL_RENDER_DRIVER, or nullptr for the backend's own choice
  int open_scale;                  // the window opens at 640 x 480 times this
  std::optional<Placement> moved;  // then the window is moved and resized to this
  int scale, ox, oy;               // where the picture should be in the end
  bool covered = false;            // then another window lies over it for a moment
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class WindowScreen : public Window, public testing::WithParamInterface<ScreenCase> {};

// The picture held by a long wait, read back from the X server, is the headless canvas
// at the largest whole scale that fits, centred on black: after a first picture and a
// few changes to it, after the window is resized, and after it was covered and uncovered
// (nothing changed on the canvas, yet the window must be drawn again).
TEST_P(WindowScreen, ShowsTheCanvasScaled) {
  const ScreenCase& c = GetParam();
  const device::Canvas canvas = testing_support::headless_test_picture();
  Xvfb x(c.screen_w, c.screen_h);
  Child picture(program({kPictureProgram}, on_x(x.display(), c.renderer ? std::optional<std::string>(c.renderer)
                                                                         : std::nullopt)));
  ASSERT_EQ(picture.read_line(30s), "shown");
  XClient client(x.display());
  const unsigned long window = client.find_window(kTitle, 10s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
  EXPECT_EQ(client.size(window), std::make_pair(640 * c.open_scale, 480 * c.open_scale));
  // Compositors are asked to go on compositing it (2), not to step aside (1).
  EXPECT_EQ(client.cardinal(window, "_NET_WM_BYPASS_COMPOSITOR"), 2);
  if (c.moved) {
    const Placement& m = *c.moved;
    client.move_resize(window, m.x, m.y, m.width, m.height);
    EXPECT_EQ(client.size(window), std::make_pair(m.width, m.height));
  }
  if (c.covered) {
    // Shown once before, so that what comes after the cover is the window's own doing.
    EXPECT_EQ(window_difference(client, window, canvas, c.scale, c.ox, c.oy, 10s), "");
    client.cover(window);
  }
  EXPECT_EQ(window_difference(client, window, canvas, c.scale, c.ox, c.oy, 10s), "");
  EXPECT_TRUE(picture.running()) << "the picture program ended before its wait was over";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowScreen,
    testing::Values(
        // 1024 x 768 leaves room for 640 x 480 only; 1400 x 1050 for twice that.
        ScreenCase{"Scale1", 1024, 768, nullptr, 1, std::nullopt, 1, 0, 0},
        ScreenCase{"Scale2", 1400, 1050, nullptr, 2, std::nullopt, 2, 0, 0},
        ScreenCase{"ShrunkToScale1", 1400, 1050, nullptr, 2, Placement{0, 0, 1001, 701}, 1, 180, 110},
        ScreenCase{"GrownToScale2", 1300, 1000, nullptr, 1, Placement{0, 0, 1300, 1000}, 2, 10, 20},
        ScreenCase{"Scale2Uncovered", 1400, 1050, nullptr, 2, std::nullopt, 2, 0, 0, true},
        ScreenCase{"ResizedAndUncovered", 1400, 1050, nullptr, 2, Placement{0, 0, 1001, 701}, 1, 180, 110, true},
        // The same through SDL's renderers, which the backend uses where there is a GPU.
        ScreenCase{"OpenGLScale2", 1400, 1050, "opengl", 2, std::nullopt, 2, 0, 0},
        ScreenCase{"OpenGLShrunkToScale1", 1400, 1050, "opengl", 2, Placement{0, 0, 1001, 701}, 1, 180, 110},
        ScreenCase{"SoftwareRendererScale2", 1400, 1050, "software", 2, std::nullopt, 2, 0, 0}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// F11 asks the window manager to make the window fullscreen, and again to leave it; the
// resize it answers with is shown at the new scale. The test stands in for the window
// manager, so it sees the requests themselves.
TEST_F(Window, FullscreenKeyAsksTheWindowManager) {
  const device::Canvas canvas = testing_support::headless_test_picture();
  Xvfb x(1400, 1050);
  Child picture(program({kPictureProgram}, on_x(x.display())));
  ASSERT_EQ(picture.read_line(30s), "shown");
  XClient client(x.display());
  const unsigned long window = client.find_window(kTitle, 10s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
  ASSERT_TRUE(client.redirect_windows()) << "another client manages the windows";

  client.press_key(window, "F11");
  auto request = client.next_state_request(10s);
  ASSERT_TRUE(request) << "no fullscreen request after F11";
  EXPECT_EQ(request->action, 1) << "add";
  EXPECT_EQ(request->state, "_NET_WM_STATE_FULLSCREEN");
  // As a window manager grants it: the whole screen, where 640 x 480 fits twice.
  client.move_resize(window, 0, 0, 1400, 1050);
  EXPECT_EQ(window_difference(client, window, canvas, 2, 60, 45, 10s), "");

  client.press_key(window, "F11");
  request = client.next_state_request(10s);
  ASSERT_TRUE(request) << "no request to leave fullscreen after the second F11";
  EXPECT_EQ(request->action, 0) << "remove";
  EXPECT_EQ(request->state, "_NET_WM_STATE_FULLSCREEN");
  EXPECT_TRUE(picture.running()) << "the picture program ended before its wait was over";
}

struct OpeningCase {
  const char* name;
  int screen_w, screen_h;
  std::vector<std::string> options;  // window_picture's, as the show's --scale and --fullscreen
  int scale;                         // the window opens at 640 x 480 times this
  bool fullscreen;                   // and says it is in fullscreen as it is mapped
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class WindowOpening : public Window, public testing::WithParamInterface<OpeningCase> {};

// The window opens as the viewer chose: at the scale asked for, whatever the desktop's
// room (even past the screen, for the window manager to hold to it), or at the default's
// largest that fits for 0; in fullscreen from the start, which a window manager reads off
// the window as it maps it (here none runs, so the size stays as asked). Where the window
// lies on the screen its picture is drawn at the scale it opened at.
TEST_P(WindowOpening, OpensAsTheViewerChose) {
  const OpeningCase& c = GetParam();
  Xvfb x(c.screen_w, c.screen_h);
  std::vector<std::string> argv{kPictureProgram};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  Child picture(program(argv, on_x(x.display())));
  ASSERT_EQ(picture.read_line(30s), "shown");
  XClient client(x.display());
  const unsigned long window = client.find_window(kTitle, 10s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
  EXPECT_EQ(client.size(window), std::make_pair(640 * c.scale, 480 * c.scale));
  const std::vector<std::string> states = client.atoms(window, "_NET_WM_STATE");
  EXPECT_EQ(std::count(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN"), c.fullscreen ? 1 : 0);
  if (640 * c.scale <= c.screen_w && 480 * c.scale <= c.screen_h) {
    EXPECT_EQ(window_difference(client, window, testing_support::headless_test_picture(), c.scale, 0, 0, 10s), "");
  }
  EXPECT_TRUE(picture.running()) << "the picture program ended before its wait was over";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowOpening,
    testing::Values(
        // 1400 x 1050 leaves room for twice 640 x 480.
        OpeningCase{"Default", 1400, 1050, {}, 2, false},
        OpeningCase{"Scale0IsTheDefault", 1400, 1050, {"--scale", "0"}, 2, false},
        OpeningCase{"Scale1WhereTwoFit", 1400, 1050, {"--scale", "1"}, 1, false},
        OpeningCase{"Scale3PastTheScreen", 1024, 768, {"--scale", "3"}, 3, false},
        OpeningCase{"Fullscreen", 1400, 1050, {"--fullscreen"}, 2, true},
        OpeningCase{"Scale1Fullscreen", 1400, 1050, {"--scale", "1", "--fullscreen"}, 1, true}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// Opened in fullscreen, the window's first F11 asks the window manager to leave it, as
// the second F11 does after an opening in a window.
TEST_F(Window, OpenedInFullscreenItsFirstF11LeavesIt) {
  Xvfb x(1400, 1050);
  Child picture(program({kPictureProgram, "--fullscreen"}, on_x(x.display())));
  ASSERT_EQ(picture.read_line(30s), "shown");
  XClient client(x.display());
  const unsigned long window = client.find_window(kTitle, 10s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
  ASSERT_TRUE(client.redirect_windows()) << "another client manages the windows";
  client.press_key(window, "F11");
  const auto request = client.next_state_request(10s);
  ASSERT_TRUE(request) << "no request after F11";
  EXPECT_EQ(request->action, 0) << "remove";
  EXPECT_EQ(request->state, "_NET_WM_STATE_FULLSCREEN");
}

// The window carries its own icon (_NET_WM_ICON: width, height, then 0xAARRGGBB pixels),
// so that a task bar shows it without an installed desktop entry: the build's 64 x 64
// picture of the show, the installed icons' own, pixel for pixel and opaque.
TEST_F(Window, CarriesTheShowsIcon) {
  const std::optional<testing_support::IndexedImage> png = testing_support::read_indexed_png(kIconPng);
  ASSERT_TRUE(png) << "cannot read " << kIconPng;
  Xvfb x(1024, 768);
  Child picture(program({kPictureProgram}, on_x(x.display())));
  ASSERT_EQ(picture.read_line(30s), "shown");
  XClient client(x.display());
  const unsigned long window = client.find_window(kTitle, 10s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
  const std::vector<long> icon = client.cardinals(window, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2U) << "the window has no _NET_WM_ICON";
  ASSERT_EQ(icon[0], png->width);
  ASSERT_EQ(icon[1], png->height);
  ASSERT_EQ(icon.size(), 2U + static_cast<std::size_t>(png->width) * png->height);
  int wrong = 0;
  for (int y = 0; y < png->height; ++y) {
    for (int x_px = 0; x_px < png->width; ++x_px) {
      const auto& rgb = png->palette[png->at(x_px, y)];
      const std::uint32_t want = 0xFF000000U | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
      const auto got = static_cast<std::uint32_t>(icon[2 + static_cast<std::size_t>(y) * png->width + x_px]);
      if (got != want && wrong++ == 0) {
        ADD_FAILURE() << "first wrong pixel at " << x_px << ", " << y << ": " << std::hex << got << " for " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels unlike the icon";
}

// What comes while the window is busy with an earlier event is handled at once, not at
// the end of the wait. Here the server is held while the window answers F11, so a resize
// or a close request sent meanwhile reaches the window while it waits for the server's
// answer to its present, and in the same read.
TEST_F(Window, WhatComesWhileAKeyIsHandledIsHandledAtOnce) {
  for (const bool resize : {true, false}) {
    SCOPED_TRACE(resize ? "a resize" : "a close request");
    const device::Canvas canvas = testing_support::headless_test_picture();
    Xvfb x(1400, 1050);
    Child picture(program({kPictureProgram}, on_x(x.display())));
    ASSERT_EQ(picture.read_line(30s), "shown");
    XClient client(x.display());
    const unsigned long window = client.find_window(kTitle, 10s);
    ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
    ASSERT_TRUE(client.redirect_windows()) << "another client manages the windows";
    client.grab_server();
    client.press_key(window, "F11");
    std::this_thread::sleep_for(500ms);  // the window takes the key and presents
    if (resize) {
      // Somewhere the old picture is not, so that only a repaint puts it there.
      client.move_resize(window, 0, 0, 1001, 701);
    } else {
      client.request_close(window);
    }
    client.ungrab_server();
    // The picture program holds its picture for a minute.
    if (resize) {
      EXPECT_EQ(window_difference(client, window, canvas, 1, 180, 110, 10s), "");
    } else {
      const Result r = picture.finish(10s);
      ASSERT_FALSE(r.hung) << "the close request was left for the end of the wait";
      EXPECT_TRUE(r.exited && r.status == 130) << r.describe();
    }
  }
}

// Closing the window ends the show at once, as an interrupted program: status 130, and
// no farewell line.
TEST_F(Window, CloseRequestEndsTheShowWithStatus130) {
  Xvfb x(1024, 768);
  Child show(program({kShow}, on_x(x.display())));
  XClient client(x.display());
  const unsigned long window = client.find_window(kTitle, 30s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
  std::this_thread::sleep_for(300ms);  // well into the show's waits
  client.request_close(window);
  const Result r = show.finish(30s);
  ASSERT_FALSE(r.hung) << "the show did not end after the close request";
  ASSERT_TRUE(r.exited) << "ended by signal " << r.status;
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
}

class WindowSignal : public Window, public testing::WithParamInterface<int> {};

// Ctrl+C and SIGTERM end the show the way they end any program, in the middle of a wait.
TEST_P(WindowSignal, EndsTheShowAsTheSignalDoes) {
  Xvfb x(1024, 768);
  Child show(program({kShow}, on_x(x.display())));
  XClient client(x.display());
  ASSERT_NE(client.find_window(kTitle, 30s), 0UL) << "no window titled " << kTitle;
  std::this_thread::sleep_for(300ms);
  show.signal(GetParam());
  const Result r = show.finish(30s);
  ASSERT_FALSE(r.hung) << "the show did not end on the signal";
  ASSERT_FALSE(r.exited) << "exited with status " << r.status;
  EXPECT_EQ(r.status, GetParam());
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// Started at a moment of the show, the window's first picture is the screen on view then
// (here the credits, held for 3 s from 82,974 ms); closing it ends the show as ever.
TEST_F(Window, StartedAtAMomentItShowsTheScreenOnViewThen) {
  const device::Canvas still = testing_support::stills_at({83500}).front();
  Xvfb x(1024, 768);
  Child show(program({kShow, "--from", "83500"}, on_x(x.display())));
  XClient client(x.display());
  const unsigned long window = client.find_window(kTitle, 30s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle;
  // The window opens black; the first picture after that is the one asked for.
  const device::Canvas black;
  std::optional<xharness::Image> first;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!first && std::chrono::steady_clock::now() < deadline) {
    if (auto shot = client.capture(window); shot && !difference(*shot, black, 1, 0, 0).empty()) first = std::move(shot);
  }
  ASSERT_TRUE(first) << "the window stayed black";
  EXPECT_EQ(difference(*first, still, 1, 0, 0), "");
  client.request_close(window);
  const Result r = show.finish(30s);
  ASSERT_FALSE(r.hung);
  EXPECT_TRUE(r.exited && r.status == 130) << r.describe();
}

// SDL's invisible offscreen driver is no display for the show, but it is one when the
// user names it (to run the show where nobody watches, e.g. for measuring).
TEST(WindowStartupNamed, OffscreenDriverOpensWhenNamed) {
  Child picture(program({kPictureProgram, "1"}, {{"DISPLAY", std::nullopt},
                                                 {"WAYLAND_DISPLAY", std::nullopt},
                                                 {"SDL_VIDEODRIVER", "offscreen"}}));
  EXPECT_EQ(picture.read_line(30s), "shown");
  const Result r = picture.finish(30s);
  ASSERT_FALSE(r.hung);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
