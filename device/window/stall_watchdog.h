#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace device::window {

// Ends the program when the thread that made it is stuck waiting on something that no
// longer answers, such as a display server that was stopped: one line on standard error
// and status 1 (or what describe says). The thread arms it around each call that could
// wait so, with the time by which the call is due to return; past that time, once the
// thread has not run for the stall limit, the program ends. A thread that is slow but busy (under valgrind, say)
// is never taken for stuck, nor is one whose whole process was stopped and continued.
class StallWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  StallWatchdog(std::string line, Clock::duration stall_limit);
  ~StallWatchdog();
  StallWatchdog(const StallWatchdog&) = delete;
  StallWatchdog& operator=(const StallWatchdog&) = delete;

  // Says what the one line and the status are, from now on; an empty line says nothing.
  void describe(std::string line, int status = 1);
  // The thread is about to make a call that is due to return by then.
  void arm(Clock::time_point due);
  void disarm();

  // Armed for as long as it lives.
  class Armed {
   public:
    Armed(StallWatchdog& watchdog, Clock::time_point due) : watchdog_(watchdog) { watchdog_.arm(due); }
    ~Armed() { watchdog_.disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

   private:
    StallWatchdog& watchdog_;
  };

 private:
  void watch();

  const Clock::duration stall_limit_;
  std::optional<int> cpu_clock_;  // the watched thread's processor clock, where it can be read
  std::atomic<Clock::rep> due_;
  std::atomic<Clock::rep> armed_at_;
  std::mutex mutex_;
  std::string line_;  // guarded by mutex_
  int status_ = 1;    // guarded by mutex_
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace device::window
