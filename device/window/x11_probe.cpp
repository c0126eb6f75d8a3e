/*
 * Connects to the X server on a detached thread while the caller waits up to the limit. Under one
 * mutex the two settle who owns the connection: the returned Probe, or the thread, which closes
 * it.
 */
#include "x11_probe.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <mutex>

#include "signal_free_thread.h"
#include "x11_errors.h"

namespace device::x11 {

Probe probe_server(std::chrono::milliseconds limit) {
  handle_errors();
  // Shared with the connecting thread, which may outlive this call.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;  // the caller stopped waiting: the thread closes what it opened
    Display* display = nullptr;
  };
  // Held by both sides, so the mutex outlasts whichever finishes first.
  const auto outcome = std::make_shared<Outcome>();
  signal_free_thread([outcome] {
    Display* display = XOpenDisplay(nullptr);
    {
      const std::lock_guard lock(outcome->mutex);
      outcome->finished = true;
      if (!outcome->abandoned) {
        outcome->display = display;
        // Handed over: the null keeps the thread from closing it below.
        display = nullptr;
      }
    }
    outcome->done.notify_one();
    if (display != nullptr) XCloseDisplay(display);
  }).detach();
  std::unique_lock lock(outcome->mutex);
  if (!outcome->done.wait_for(lock, limit, [&] { return outcome->finished; })) {
    // Set under the lock, so a connection made later is not handed over.
    outcome->abandoned = true;
    return Probe{ServerState::silent, nullptr};
  }
  if (outcome->display == nullptr) return Probe{ServerState::refuses, nullptr};
  return Probe{ServerState::answers,
               std::shared_ptr<void>(outcome->display, [](void* d) { XCloseDisplay(static_cast<Display*>(d)); })};
}

}  // namespace device::x11
