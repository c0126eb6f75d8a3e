#pragma once
// How the window keeps time while it waits on a display: each wait to the microsecond
// (fine timer slack, a poll that ends at its deadline to the nanosecond), and never for
// ever on a display that stopped answering (the answer limit, a watchdog's thread that
// takes no signals, and an end of the show that waits on nothing).
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#if !defined(_WIN32)
#include <signal.h>
#endif

struct pollfd;

namespace device::window {

// How long a display server may keep the show waiting, at start-up for its answer to
// the connection and later within any wait, before the show gives up on it. A working
// one answers in a millisecond; five seconds of silence is a server (or, on X11, a
// window manager) that was stopped or hangs.
inline constexpr std::chrono::seconds kAnswerLimit{5};

// The one line for a display that stopped answering, e.g. "the X display :0".
std::string silent_display_line(std::string_view display);

// Writes line and a line break to the console's standard error (also while a
// QuietStderr holds it; nothing for an empty line) and ends the process with this status
// at once, without exit handlers: for a display that is gone or does not answer, where
// any clean-up would only wait on it.
[[noreturn]] void quit_at_once(std::string_view line, int status);

// Linux lets a sleep end up to 50 µs late by default ("timer slack"); over the thousands
// of waits in the show that adds up to a visible drift, so while the window is open the
// thread asks for 1 µs. Nothing is spent on it: the thread still sleeps.
class FineTimerSlack {
 public:
  FineTimerSlack();
  ~FineTimerSlack();
  FineTimerSlack(const FineTimerSlack&) = delete;
  FineTimerSlack& operator=(const FineTimerSlack&) = delete;

 private:
  [[maybe_unused]] long saved_ns_ = 0;
};

// A poll on a display's connection that ends at a deadline to the nanosecond. A poll's
// own timeout may end late by up to 0.1 % of its length (Linux lets it run over so, to
// save wake-ups: 30 µs on a 30 ms wait), so it is no way to keep a show's time; a timer
// (timerfd) that is due at the deadline and polled beside the connection has no such
// slack. Where there is no timerfd the poll's own timeout is used.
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

// A thread that takes no asynchronous signals: they all go to the show's own thread,
// where the console's handlers expect to run and the default actions apply as ever.
template <typename Function>
std::thread signal_free_thread(Function&& function) {
#if defined(_WIN32)
  return std::thread(std::forward<Function>(function));  // no signals to send elsewhere
#else
  // A new thread starts with the mask of the thread that creates it.
  struct Restore {
    sigset_t old;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  } restore{};
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &restore.old);
  return std::thread(std::forward<Function>(function));
#endif
}

}  // namespace device::window
