// What a present hands the X server inside its requests: the bounding box where it is
// small, else the rectangles themselves where they are, else nothing (shared memory);
// and that a put waits for a server that has not read the last one.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "device/window/x11/x11_put.h"
#include "tests/support/xvfb.h"

namespace {

using device::picture::Rect;
using device::window::x11::WindowPut;

TEST(WindowPut, SendsTheBoxTheRectanglesOrNothing) {
  // 128 KiB is 32768 pixels: a 256 x 128 box.
  struct Case {
    const char* what;
    std::vector<Rect> rects;
    std::vector<Rect> sent;
  };
  const Case cases[] = {
      {"nothing changed", {}, {}},
      {"one small rectangle", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
      {"two near ones go as their box", {{0, 0, 10, 10}, {200, 100, 56, 28}}, {{0, 0, 256, 128}}},
      {"a box just over the limit, the rectangles small",
       {{0, 0, 10, 10}, {200, 100, 56, 29}},
       {{0, 0, 10, 10}, {200, 100, 56, 29}}},
      {"far apart corners", {{0, 0, 32, 1}, {1248, 959, 32, 1}}, {{0, 0, 32, 1}, {1248, 959, 32, 1}}},
      {"exactly the limit", {{0, 0, 256, 128}}, {{0, 0, 256, 128}}},
      {"too much in all", {{0, 0, 256, 128}, {0, 500, 1, 1}}, {}},
      {"the whole window", {{0, 0, 1280, 960}}, {}},
  };
  std::vector<Rect> sent = {{1, 2, 3, 4}};  // whatever was there before goes
  for (const Case& c : cases) {
    WindowPut::choose(c.rects, sent);
    EXPECT_EQ(sent, c.sent) << c.what;
  }
}

// Nothing a put sends waits for an answer, so a put must notice by itself that the server
// stopped reading, or the show would go on sending to a stopped server unnoticed (by the
// stall watchdog too) for as long as the connection takes it.
TEST(WindowPut, WaitsForAServerThatIsBehind) {
  if (!testing_support::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed (Debian: apt-get install xvfb)";
  testing_support::Xvfb x(320, 240);
  ::Display* display = XOpenDisplay(x.display().c_str());
  ASSERT_NE(display, nullptr);
  constexpr int kSide = 64;
  constexpr int kPitch = kSide * 4;
  const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kSide, kSide, 0, 0, 0);
  const std::vector<std::uint32_t> pixels(std::size_t{kSide} * kSide, 0x00ff8000U);
  const std::vector<Rect> rects = {{0, 0, kSide, 8}};
  WindowPut put(display, window);
  ASSERT_TRUE(put.put(pixels.data(), kSide, kSide, kPitch, rects));
  XSync(display, False);

  x.stop();
  // The server has read everything so far: this one goes without waiting.
  ASSERT_TRUE(put.put(pixels.data(), kSide, kSide, kPitch, rects));
  // That one is still unread, so the next waits for the server.
  auto next = std::async(std::launch::async, [&] { return put.put(pixels.data(), kSide, kSide, kPitch, rects); });
  EXPECT_EQ(next.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
      << "a put went on while the server had not read the last one";
  x.resume();
  ASSERT_EQ(next.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(next.get());
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
