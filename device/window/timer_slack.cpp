/*
 * Sets the calling thread's timer slack to 1000 ns and later puts the saved value back, so both
 * must run on the same thread.
 */
#include "device/window/timer_slack.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace device::window {

FineTimerSlack::FineTimerSlack() {
#if defined(__linux__)
  saved_ns_ = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
}

FineTimerSlack::~FineTimerSlack() {
#if defined(__linux__)
  if (saved_ns_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_ns_), 0, 0, 0);
#endif
}

}  // namespace device::window
