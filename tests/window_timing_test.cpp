// How the window keeps time (device/window/timing.h): a poll that ends at its deadline
// and not before, even after an earlier deadline passed unread; the timer slack asked
// for while the window is open and given back; a watchdog's thread that takes no
// signals and leaves its maker's alone; an end that says its line and runs no exit
// handlers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "device/window/quiet_stderr.h"
#include "device/window/timing.h"

namespace {

using namespace std::chrono_literals;
using device::window::DeadlinePoll;
using Clock = DeadlinePoll::Clock;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  pollfd readable() const { return {fds_[0], POLLIN, 0}; }
  void put() const { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

// Nothing arriving, each wait ends at its deadline and never before it, the second too:
// the expiry of the first, never read, must not end the second at once.
TEST(DeadlinePoll, EndsAtEachDeadlineAndNotBefore) {
  DeadlinePoll poll;
  Pipe p;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first wait" : "after an expiry left unread");
    pollfd fd = p.readable();
    const Clock::time_point until = Clock::now() + 30ms;
    EXPECT_EQ(poll.wait(fd, until), 0);
    EXPECT_GE(Clock::now(), until);
  }
}

// What is waiting on the descriptor ends the wait at once, however far the deadline; a
// deadline already past ends it at once with nothing.
TEST(DeadlinePoll, EndsForTheDescriptorAndAtAPastDeadline) {
  DeadlinePoll poll;
  Pipe p;
  pollfd fd = p.readable();
  EXPECT_EQ(poll.wait(fd, Clock::now() - 1ms), 0);
  p.put();
  fd = p.readable();
  EXPECT_EQ(poll.wait(fd, Clock::now() + 1h), 1);
  EXPECT_NE(fd.revents & POLLIN, 0);
}

#if defined(__linux__)
TEST(FineTimerSlack, AsksForOneMicrosecondWhileItLivesAndGivesItBack) {
  const long before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ASSERT_NE(before, 1000) << "the test needs another slack to begin with";
  {
    const device::window::FineTimerSlack fine;
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1000);
  }
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
}
#endif

sigset_t current_mask() {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

// The signals that end the show or stop it go to the show's thread alone: the thread
// blocks them all, and its maker's mask is as it was.
TEST(SignalFreeThread, BlocksEverySignalAndLeavesItsMakersMask) {
  const sigset_t before = current_mask();
  sigset_t inside;
  sigemptyset(&inside);
  std::thread t = device::window::signal_free_thread([&inside] { inside = current_mask(); });
  t.join();
  const sigset_t after = current_mask();
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGALRM, SIGXFSZ}) {
    EXPECT_EQ(sigismember(&inside, sig), 1) << "signal " << sig << " reaches the thread";
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << "signal " << sig << " in the maker";
  }
}

void say_handler_ran() { std::fputs("an exit handler ran\n", stderr); }

// The line reaches the console even while standard error is kept off it, and nothing
// that an exit would run does: the display it would wait on is gone.
TEST(QuitAtOnceDeathTest, SaysItsLineAndEndsWithoutExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(say_handler_ran);
        const device::window::QuietStderr quiet;
        device::window::quit_at_once("orbiflux: the display is gone", 3);
      },
      testing::ExitedWithCode(3), "^orbiflux: the display is gone\n$");
}

}  // namespace
