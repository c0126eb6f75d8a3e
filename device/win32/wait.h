#pragma once
// How a wait sleeps on Windows. The show's pacing is made of waits of 10 to 3000 ms that
// must end on time to a fraction of a millisecond, and must sleep, never spin: the bulk
// is slept in MsgWaitForMultipleObjects, which wakes for the window's messages so that a
// close or a key is answered at once; the last stretch, where a wake-up rounded to the
// system timer's millisecond would end late, is slept in short steps of the kernel's
// own delay, each set to end a little before the deadline, then one to the deadline.
// Each wait is timed from its own start: nothing carries over from one to the next.
#include <chrono>

namespace device::win32 {

using Clock = std::chrono::steady_clock;

// The system timer at its finest (1 ms) while this lives: without it, Windows ends
// sleeps on its default 15.6 ms tick.
class FineTimer {
 public:
  FineTimer();
  ~FineTimer();
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;

 private:
  bool set_ = false;
};

// Below this much time left, a wait stops waking for messages and sleeps to its end.
inline constexpr Clock::duration kFinalStretch = std::chrono::microseconds(2000);

// Sleeps until `until` or until a message comes for this thread's windows (one that
// came before the call counts too). True when it returned for a message.
bool sleep_for_messages(Clock::time_point until);

// Sleeps to `until` without looking at messages: never before it, and as soon after as
// the system's sleeps allow.
void sleep_to(Clock::time_point until);

}  // namespace device::win32
