// orbiflux.exe, the Windows build, under wine on a private Xvfb with a wine prefix of its
// own: its window read back from the X server holds the headless stills at the largest
// whole scale, centred, and again after a resize; a close ends it with status 130; an F12
// screenshot is orbiflux-render's still of its moment, byte for byte; the show started
// at a moment plays to its farewell; and with no display it prints the texts of a
// failed start-up and ends with status 1; under the player its keys steer the show, and
// F11 makes it cover the screen. Where wine cannot run at all the tests are skipped
// with the reason.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/canvas.h"
#include "render/ffmpeg_pipe.h"  // tools::find_on_path
#include "tests/headless.h"
#include "tests/picture_match.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/png_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_harness.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::Env;
using testing_support::file_contents;
using testing_support::Launch;
using testing_support::Result;
using testing_support::TempDir;
using testing_support::window_difference;
using testing_support::Xvfb;
using xharness::XClient;

constexpr const char* kExe = ORBIFLUX_WINDOWS_EXE;
constexpr const char* kRender = ORBIFLUX_RENDER;
constexpr const char* kTitle = "Orbiflux";

// One X server and one wine prefix for every test: a prefix takes seconds and most of a
// gigabyte to make, and it must be made under the X server it is used on (a prefix made
// without one keeps a 1024 x 768 screen). Its wine server is kept running between the
// tests (wineserver -p), or each start of a program would start it anew.
class Wine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_reason_ = new std::string;
    if (tools::find_on_path("wine").empty()) {
      *skip_reason_ = "wine is not installed (Debian: apt-get install wine wine64)";
    } else if (!testing_support::xvfb_installed()) {
      *skip_reason_ = "Xvfb is not installed (Debian: apt-get install xvfb)";
    } else if (!std::filesystem::exists(kExe)) {
      *skip_reason_ = std::string("no ") + kExe + ": build it with make windows";
    }
    if (!skip_reason_->empty()) {
      report_skip();
      return;
    }
    x_ = new Xvfb(1400, 1050);
    prefix_ = new TempDir("wine");
    std::filesystem::create_directories(prefix_->path() + "/prefix");
    Launch keep = wine_launch({"wineserver", "-p"});
    keep.out = testing_support::Out::discarded;
    const Result kept = testing_support::run(keep, 30s);
    const Result boot = testing_support::run(wine_launch({"wineboot", "-i"}), 120s);
    if (!kept.exited || kept.status != 0 || !boot.exited || boot.status != 0) {
      *skip_reason_ = "wine cannot run here: wineserver -p " + kept.describe() + "; wineboot -i " + boot.describe();
    }
    report_skip();
  }
  // Where wine cannot run, every test of this program (all of them are this fixture's)
  // is skipped, and a line says so: ctest reports the program skipped on it
  // (tests/CMakeLists.txt). gtest's own "[  SKIPPED ]" lines are not used, as they come
  // also where one case skips and another fails, which must stay a failure.
  static void report_skip() {
    if (!skip_reason_->empty()) std::cout << "wine_window_tests: all skipped: " << *skip_reason_ << std::endl;
  }
  static void TearDownTestSuite() {
    if (prefix_ != nullptr) {
      Launch stop = wine_launch({"wineserver", "-k"}, false);
      stop.out = testing_support::Out::discarded;
      testing_support::run(stop, 30s);
    }
    delete prefix_;
    delete x_;
    delete skip_reason_;
    prefix_ = nullptr;
    x_ = nullptr;
  }
  void SetUp() override {
    if (!skip_reason_->empty()) GTEST_SKIP() << *skip_reason_;
  }

  // A program run by wine in the private prefix, shown on the private X server (or on
  // none), its standard output read by the test.
  static Launch wine_launch(std::vector<std::string> argv, bool with_display = true) {
    Launch l;
    l.argv = std::move(argv);
    l.env = {{"WINEPREFIX", prefix_->path() + "/prefix"},
             {"WINEDEBUG", "-all"},
             {"WINEDLLOVERRIDES", "mscoree,mshtml="},  // no offer to install .NET or Gecko
             {"DISPLAY", with_display && x_ != nullptr ? std::optional<std::string>(x_->display()) : std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"XDG_PICTURES_DIR", std::nullopt},
             {"XDG_CONFIG_HOME", std::nullopt}};
    l.err = testing_support::Err::captured;
    return l;
  }
  static Launch show(std::vector<std::string> args) {
    std::vector<std::string> argv{"wine", kExe};
    argv.insert(argv.end(), args.begin(), args.end());
    return wine_launch(std::move(argv));
  }

  static std::string* skip_reason_;
  static Xvfb* x_;
  static TempDir* prefix_;
};

std::string* Wine::skip_reason_ = nullptr;
Xvfb* Wine::x_ = nullptr;
TempDir* Wine::prefix_ = nullptr;

// The logo's two long waits (from 3,000 ms for 2 s, from 5,000 ms for 1.5 s) as the
// window shows them: at scale 2 on a 1400 x 1050 screen (the largest that leaves the
// margin), then, resized to 1001 x 701, at scale 1 centred on black. Then a close
// request, as a window manager sends it, ends the show with 130 and no farewell.
TEST_F(Wine, WindowHoldsTheStillsAndACloseEndsItWith130) {
  const std::vector<device::Canvas> stills = testing_support::stills_at({4000, 5750});
  Child exe(show({}));
  XClient client(x_->display());
  const unsigned long window = client.find_window(kTitle, 60s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle << ": " << exe.finish(1s).describe();
  EXPECT_EQ(client.size(window), std::make_pair(1280, 960));
  EXPECT_EQ(window_difference(client, window, stills[0], 2, 0, 0, 30s), "");
  client.move_resize(window, 0, 0, 1001, 701);
  EXPECT_EQ(window_difference(client, window, stills[1], 1, 180, 110, 10s), "");
  client.request_close(window);
  const Result r = exe.finish(60s);
  ASSERT_FALSE(r.hung) << "the show did not end after the close request";
  EXPECT_TRUE(r.exited && r.status == 130) << r.describe();
  EXPECT_EQ(r.out, "");
}

// Started at a moment (through the player), its first picture is the screen on view
// then; F12 saves the canvas on view as orbiflux-render --png --scale 2 writes it, byte
// for byte, named by its show time; and the show plays on to its end and the farewell.
TEST_F(Wine, FromAMomentItsScreenshotIsTheRenderersStillAndItEndsWithTheFarewell) {
  const device::Canvas still = testing_support::stills_at({83500}).front();
  TempDir folder("wine-shot");
  Launch launch = show({"--from", "83500"});
  launch.folder = folder.path();
  Child exe(launch);
  XClient client(x_->display());
  const unsigned long window = client.find_window(kTitle, 60s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle << ": " << exe.finish(1s).describe();
  EXPECT_EQ(window_difference(client, window, still, 2, 0, 0, 20s), "");
  client.press_key(window, "F12");
  const Result r = exe.finish(60s);
  ASSERT_FALSE(r.hung);
  EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
  EXPECT_EQ(r.out, "Shit olipa lyhyt;-)");

  const std::vector<std::string> names = folder.names();
  ASSERT_EQ(names.size(), 1U) << r.err;
  const std::string& name = names.front();
  ASSERT_EQ(name.rfind("orbiflux-0", 0), 0U) << name;
  const std::string at_ms = name.substr(9, name.size() - 9 - 4);
  TempDir rendered("wine-still");
  Launch render;
  render.argv = {kRender, "--png", rendered / "still.png", "--at", at_ms, "--scale", "2"};
  const Result rr = testing_support::run(render, 60s);
  ASSERT_TRUE(rr.exited && rr.status == 0) << rr.describe();
  EXPECT_TRUE(file_contents(folder / name) == file_contents(rendered / "still.png"))
      << name << " differs from the renderer's still";
}

// Looks at the window's title until it is one that `wanted` accepts, for up to
// `within`; the last title seen.
template <typename Wanted>
std::string title_comes(XClient& client, unsigned long window, Wanted wanted, std::chrono::milliseconds within) {
  std::string title;
  const auto deadline = std::chrono::steady_clock::now() + within;
  do {
    title = client.title(window);
    if (!wanted(title)) std::this_thread::sleep_for(20ms);
  } while (!wanted(title) && std::chrono::steady_clock::now() < deadline);
  return title;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Under the player the keys are the player's: Space pauses (the title says so), Home goes
// to the start of the show, where another chapter is named, still paused. F11 makes the
// window cover the whole screen and gives it back its size; a close still gives 130.
TEST_F(Wine, PlayerKeysSteerItAndF11CoversTheScreen) {
  Child exe(show({"--player", "--from", "83500"}));
  XClient client(x_->display());
  const unsigned long window = client.find_window(kTitle, 60s);
  ASSERT_NE(window, 0UL) << "no window titled " << kTitle << ": " << exe.finish(1s).describe();
  client.press_key(window, "space");
  const auto paused = [](const std::string& t) { return ends_with(t, " (paused)"); };
  const std::string credits = title_comes(client, window, paused, 10s);
  ASSERT_TRUE(paused(credits)) << credits;
  client.press_key(window, "Home");
  const std::string start =
      title_comes(client, window, [&](const std::string& t) { return paused(t) && t != credits; }, 10s);
  EXPECT_TRUE(paused(start) && start != credits) << start;

  const auto size_becomes = [&](std::pair<int, int> size) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (client.size(window) != size && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return client.size(window);
  };
  client.press_key(window, "F11");
  EXPECT_EQ(size_becomes({1400, 1050}), std::make_pair(1400, 1050));
  client.press_key(window, "F11");
  EXPECT_EQ(size_becomes({1280, 960}), std::make_pair(1280, 960));

  client.request_close(window);
  const Result r = exe.finish(60s);
  ASSERT_FALSE(r.hung);
  EXPECT_TRUE(r.exited && r.status == 130) << r.describe();
  EXPECT_EQ(r.out, "");
}

// Where no window can be made (no display at all), the texts of a failed start-up on
// standard output, the console's line breaks, and status 1 once standard input ends.
TEST_F(Wine, WithoutADisplayItSaysSoAndEndsWith1) {
  Launch launch = show({});
  launch.env["DISPLAY"] = std::nullopt;
  const Result r = testing_support::run(launch, 60s);
  ASSERT_FALSE(r.hung);
  EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
  EXPECT_EQ(r.out, "Graphics error: Graphics hardware not detected\r\nPress any key to halt:");
}

}  // namespace
