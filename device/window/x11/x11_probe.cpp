#include "device/window/x11/x11_probe.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "device/window/quiet_stderr.h"
#include "device/window/timing.h"
#include "device/window/x11/x11_errors.h"

namespace device::window::x11 {
namespace {

// The server's reason as libxcb wrote it, a line or more with blank ones around: its
// lines joined by spaces.
std::string one_line(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view part = text.substr(0, end);
    while (!part.empty() && (part.back() == '\r' || part.back() == ' ')) part.remove_suffix(1);
    if (!part.empty()) line.append(line.empty() ? "" : " ").append(part);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return line;
}

}  // namespace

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
  const auto outcome = std::make_shared<Outcome>();
  // A server that turns the connection down says why, and libxcb writes that to
  // standard error itself: it is kept as the probe's finding instead.
  QuietStderr quiet;
  signal_free_thread([outcome] {
    Display* display = XOpenDisplay(nullptr);
    {
      const std::lock_guard lock(outcome->mutex);
      outcome->finished = true;
      if (!outcome->abandoned) {
        outcome->display = display;
        display = nullptr;
      }
    }
    outcome->done.notify_one();
    if (display != nullptr) XCloseDisplay(display);
  }).detach();
  std::unique_lock lock(outcome->mutex);
  if (!outcome->done.wait_for(lock, limit, [&] { return outcome->finished; })) {
    outcome->abandoned = true;
    return Probe{ServerState::silent, {}, nullptr};
  }
  if (outcome->display == nullptr) {
    std::string reason = one_line(quiet.said());
    const ServerState state = reason.empty() ? ServerState::absent : ServerState::refuses;
    return Probe{state, std::move(reason), nullptr};
  }
  return Probe{ServerState::answers, {},
               std::shared_ptr<void>(outcome->display, [](void* d) { XCloseDisplay(static_cast<Display*>(d)); })};
}

}  // namespace device::window::x11
