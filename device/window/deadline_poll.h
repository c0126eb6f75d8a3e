#pragma once
// A poll on a display's connection that ends at a deadline to the nanosecond. A poll's
// own timeout may end late by up to 0.1 % of its length (Linux lets it run over so, to
// save wake-ups: 30 µs on a 30 ms wait), so it is no way to keep a show's time; a timer
// (timerfd) that is due at the deadline and polled beside the connection has no such
// slack. Where there is no timerfd the poll's own timeout is used.
#include <chrono>

struct pollfd;

namespace device::window {

class DeadlinePoll {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlinePoll();
  ~DeadlinePoll();
  DeadlinePoll(const DeadlinePoll&) = delete;
  DeadlinePoll& operator=(const DeadlinePoll&) = delete;

  // Whether the deadline is kept to the nanosecond (there is a timer).
  bool exact() const { return timer_ >= 0; }

  // Sleeps until fd has one of its events, until the time, or until a signal comes, as
  // ppoll does: 1 with fd.revents set, 0 at the time, -1 with errno (EINTR: a signal).
  int wait(pollfd& fd, Clock::time_point until);

 private:
  int timer_ = -1;
};

}  // namespace device::window
