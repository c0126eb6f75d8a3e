#include "x11_probe.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "signal_free_thread.h"
#include "x11_errors.h"

namespace device::x11 {

ServerState probe_server(std::chrono::milliseconds limit) {
  handle_errors();
  // Shared with the connecting thread, which may outlive this call.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<bool> connected;
  };
  const auto outcome = std::make_shared<Outcome>();
  signal_free_thread([outcome] {
    Display* display = XOpenDisplay(nullptr);
    {
      const std::lock_guard lock(outcome->mutex);
      outcome->connected = display != nullptr;
    }
    outcome->done.notify_one();
    if (display != nullptr) XCloseDisplay(display);
  }).detach();
  std::unique_lock lock(outcome->mutex);
  if (!outcome->done.wait_for(lock, limit, [&] { return outcome->connected.has_value(); })) {
    return ServerState::silent;
  }
  return *outcome->connected ? ServerState::answers : ServerState::refuses;
}

}  // namespace device::x11
