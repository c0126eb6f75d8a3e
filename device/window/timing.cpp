/*
 * Ends waits on time and ends the process without clean-up. DeadlinePoll keeps one timer for its
 * whole life and arms it anew for each wait, polling it beside the caller's descriptor; where that
 * fails, the wait falls back on a relative timeout.
 */
#include "device/window/timing.h"

#include <cstdlib>

#if defined(__linux__)
#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#elif !defined(_WIN32)
#include <poll.h>
#endif

#include "device/window/quiet_stderr.h"

namespace device::window {
namespace {

#if defined(__linux__)
// Splits into whole seconds and the rest: 1.5 s gives 1 and 500000000. ns must not be negative, as
// ppoll refuses a negative part.
timespec as_timespec(std::chrono::nanoseconds ns) {
  return {static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
}
#endif

}  // namespace

std::string silent_display_line(std::string_view display) {
  return "orbiflux: " + std::string(display) + " stopped answering (nothing from it for " +
         std::to_string(kAnswerLimit.count()) + " s): its server or window manager is stopped or hung";
}

void quit_at_once(std::string_view line, int status) {
  if (!line.empty()) {
    std::string text(line);
    text += '\n';
    write_to_console(text);
  }
  std::_Exit(status);
}

FineTimerSlack::FineTimerSlack() {
#if defined(__linux__)
  saved_ns_ = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
}

FineTimerSlack::~FineTimerSlack() {
#if defined(__linux__)
  // A failed read leaves -1 here, which must not be set as a slack.
  if (saved_ns_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_ns_), 0, 0, 0);
#endif
}

// steady_clock is CLOCK_MONOTONIC on Linux, so its time points are the timer's too.
DeadlinePoll::DeadlinePoll() {
#if defined(__linux__)
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
#endif
}

DeadlinePoll::~DeadlinePoll() {
#if defined(__linux__)
  if (timer_ >= 0) close(timer_);
#endif
}

int DeadlinePoll::wait([[maybe_unused]] pollfd& fd, Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
  // A time already reached returns without polling, and fd.revents stays as it was.
  if (left.count() <= 0) return 0;
#if defined(__linux__)
  itimerspec due{};
  due.it_value = as_timespec(std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()));
  // Setting the timer also clears an expiry that was never read.
  if (timer_ >= 0 && timerfd_settime(timer_, TFD_TIMER_ABSTIME, &due, nullptr) == 0) {
    pollfd both[2] = {fd, {timer_, POLLIN, 0}};
    const int n = ppoll(both, 2, nullptr, nullptr);
    // The poll worked on a copy of fd, so its result has to be carried back to the caller.
    fd.revents = both[0].revents;
    // The timer counts in n too: its expiry alone gives n = 1 with no revents, which becomes 0,
    // and both ready give n = 2, which becomes 1.
    return n <= 0 ? n : (fd.revents != 0 ? 1 : 0);
  }
  // Reached without a timer, or when it could not be set.
  const timespec timeout = as_timespec(left);
  return ppoll(&fd, 1, &timeout, nullptr);
#elif !defined(_WIN32)
  // Whole milliseconds, rounded up: never before the time.
  return poll(&fd, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
#else
  // No window there waits on a connection.
  std::this_thread::sleep_until(until);
  return 0;
#endif
}

}  // namespace device::window
