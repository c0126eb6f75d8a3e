#include "device/window/stall_watchdog.h"

#if defined(__linux__)
#include <pthread.h>
#include <time.h>
#endif

#include <algorithm>
#include <limits>
#include <utility>

#include "device/window/timing.h"

namespace device::window {
namespace {

using Clock = StallWatchdog::Clock;

constexpr Clock::rep kOff = std::numeric_limits<Clock::rep>::max();
// How often the watched thread is looked at. Each look is a wake-up of an otherwise idle
// process, which on a virtual machine costs as much as a present, so once a second: a
// stuck thread is then found within a second of the stall limit.
constexpr std::chrono::milliseconds kCheck{1000};
// A look this late means that this process (or the machine) was stopped in between, so
// the time says nothing about the watched thread. A stop shorter than this can go
// unseen and count as time the thread was quiet, which at most brings the end forward
// by that much.
constexpr std::chrono::milliseconds kPaused{2000};

Clock::rep ticks(Clock::time_point t) { return t.time_since_epoch().count(); }
Clock::time_point at(Clock::rep ticks) { return Clock::time_point(Clock::duration(ticks)); }

// The calling thread's processor clock, which other threads can read, where there is
// one. Without it a thread counts as stuck once it is past its time.
std::optional<int> this_threads_cpu_clock() {
#if defined(__linux__)
  clockid_t id{};
  if (pthread_getcpuclockid(pthread_self(), &id) == 0) return static_cast<int>(id);
#endif
  return std::nullopt;
}

Clock::duration cpu_time([[maybe_unused]] std::optional<int> clock) {
#if defined(__linux__)
  timespec t{};
  if (clock && clock_gettime(static_cast<clockid_t>(*clock), &t) == 0) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                       std::chrono::nanoseconds(t.tv_nsec));
  }
#endif
  return Clock::duration::zero();
}

}  // namespace

StallWatchdog::StallWatchdog(std::string line, Clock::duration stall_limit)
    : stall_limit_(stall_limit),
      cpu_clock_(this_threads_cpu_clock()),
      due_(kOff),
      armed_at_(ticks(Clock::now())),
      line_(std::move(line)) {
  thread_ = signal_free_thread([this] { watch(); });
}

StallWatchdog::~StallWatchdog() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void StallWatchdog::describe(std::string line, int status) {
  const std::lock_guard lock(mutex_);
  line_ = std::move(line);
  status_ = status;
}

void StallWatchdog::arm(Clock::time_point due) {
  armed_at_.store(ticks(Clock::now()));
  due_.store(ticks(due));
}

void StallWatchdog::disarm() { due_.store(kOff); }

// The thread counts as running at a look when it had a tenth of a processor since the
// last one; it is stuck once it is the stall limit past its due time and has been quiet
// (neither running nor arming anew) for the stall limit.
void StallWatchdog::watch() {
  Clock::time_point last_look = Clock::now();
  Clock::duration last_cpu = cpu_time(cpu_clock_);
  Clock::time_point quiet_since = last_look;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kCheck, [this] { return stopping_; })) {
    const Clock::time_point now = Clock::now();
    const Clock::duration cpu = cpu_time(cpu_clock_);
    const Clock::duration between = now - last_look;
    if (between > kPaused || cpu - last_cpu >= between / 10) quiet_since = now;
    quiet_since = std::max(quiet_since, at(armed_at_.load()));
    last_look = now;
    last_cpu = cpu;
    const Clock::rep due = due_.load();
    if (due != kOff && now >= at(due) + stall_limit_ && now - quiet_since >= stall_limit_) quit_at_once(line_, status_);
  }
}

}  // namespace device::window
