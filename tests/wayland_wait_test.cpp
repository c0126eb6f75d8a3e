// The wait on a Wayland connection, against a compositor played by the test over a socket
// pair: what wakes it and what it says of a connection that failed.
#include "device/window/wayland/wayland_wait.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using device::window::wayland::Woken;
using namespace std::chrono_literals;

// A client connection whose compositor is the test: it writes events straight onto the
// other end of the socket.
class FakeCompositor : public testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    display_ = wl_display_connect_to_fd(fds[0]);
    ASSERT_NE(display_, nullptr);
    server_ = fds[1];
  }
  void TearDown() override {
    if (server_ >= 0) close(server_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }

  // wl_callback.done for the callback with this id: the object, the message's size in
  // bytes over its opcode (0), the callback's data.
  void send_done(std::uint32_t id) const {
    const std::uint32_t event[] = {id, 12U << 16, 7U};
    ASSERT_EQ(write(server_, event, sizeof event), static_cast<ssize_t>(sizeof event));
  }
  void hang_up() {
    close(server_);
    server_ = -1;
  }

  wl_display* display_ = nullptr;
  int server_ = -1;
  device::window::DeadlinePoll poll_;
};

TEST_F(FakeCompositor, NothingComingSleepsToTheDeadline) {
  const Clock::time_point until = Clock::now() + 30ms;
  EXPECT_EQ(device::window::wayland::sleep_on(display_, poll_, until), Woken::by_deadline);
  EXPECT_GE(Clock::now(), until);
  EXPECT_EQ(device::window::wayland::sleep_on(display_, poll_, Clock::now() - 1ms), Woken::by_deadline);
}

TEST_F(FakeCompositor, AnEventForTheDefaultQueueIsLeftThereToDispatch) {
  wl_callback* callback = wl_display_sync(display_);  // the connection's first object after the display: id 2
  send_done(2);
  EXPECT_EQ(device::window::wayland::sleep_on(display_, poll_, Clock::now() + 10s), Woken::by_events);
  // Still there, undispatched: the next sleep ends at once.
  EXPECT_EQ(device::window::wayland::sleep_on(display_, poll_, Clock::now() + 10s), Woken::by_events);
  EXPECT_EQ(wl_display_dispatch_pending(display_), 1);
  wl_callback_destroy(callback);
}

TEST_F(FakeCompositor, AnEventForAnotherQueueOnlyWakesIt) {
  wl_event_queue* queue = wl_display_create_queue(display_);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_callback* callback = wl_display_sync(wrapper);
  send_done(2);
  EXPECT_EQ(device::window::wayland::sleep_on(display_, poll_, Clock::now() + 10s), Woken::by_other);
  EXPECT_EQ(wl_display_dispatch_queue_pending(display_, queue), 1);
  wl_callback_destroy(callback);
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
}

TEST_F(FakeCompositor, AClosedConnectionIsLost) {
  EXPECT_FALSE(device::window::wayland::failed(display_));
  hang_up();
  EXPECT_EQ(device::window::wayland::sleep_on(display_, poll_, Clock::now() + 10s), Woken::lost);
  EXPECT_TRUE(device::window::wayland::failed(display_));
  const std::string line = device::window::wayland::lost_line(display_);
  EXPECT_EQ(line.find("orbiflux: lost the Wayland display "), 0U) << line;
  EXPECT_NE(line.find(": its compositor closed the connection"), std::string::npos) << line;
  // And stays lost, without sleeping.
  EXPECT_EQ(device::window::wayland::sleep_on(display_, poll_, Clock::now() + 10s), Woken::lost);
}

TEST(WaylandLostLine, SaysWhatHappenedInOneLine) {
  struct Case {
    int error;
    const char* want;
  };
  const Case cases[] = {
      {EPIPE, "orbiflux: lost the Wayland display wayland-1: its compositor closed the connection"},
      {ECONNRESET, "orbiflux: lost the Wayland display wayland-1: its compositor closed the connection"},
      {EPROTO, "orbiflux: Wayland protocol error on display wayland-1: wl_surface@12, error 2"},
      {ENOMEM, "orbiflux: lost the Wayland display wayland-1: Cannot allocate memory"},
  };
  for (const Case& c : cases) EXPECT_EQ(device::window::wayland::lost_line("wayland-1", c.error, "wl_surface", 12, 2), c.want);
}

}  // namespace
