#pragma once

namespace device::window {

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

}  // namespace device::window
