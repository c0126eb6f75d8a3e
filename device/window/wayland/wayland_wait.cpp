#include "device/window/wayland/wayland_wait.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace device::window::wayland {

Woken sleep_on(wl_display* display, DeadlinePoll& poll, std::chrono::steady_clock::time_point until) {
  // Fails while the default queue holds events: they must be dispatched before a sleep.
  if (wl_display_prepare_read(display) != 0) return wl_display_get_error(display) != 0 ? Woken::lost : Woken::by_events;
  // What this process asked for goes out before it sleeps; what does not fit in the
  // socket now goes when it can take more. A connection closed by the compositor is
  // read first: what it said last (a protocol error) is the reason.
  short events = POLLIN;
  if (wl_display_flush(display) < 0) {
    if (errno == EAGAIN) {
      events |= POLLOUT;
    } else if (errno != EPIPE) {
      wl_display_cancel_read(display);
      return Woken::lost;
    }
  }
  pollfd fd{wl_display_get_fd(display), events, 0};
  const int n = poll.wait(fd, until);
  if (n > 0 && (fd.revents & POLLNVAL) != 0) {
    wl_display_cancel_read(display);
    return Woken::lost;
  }
  if (n <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
    wl_display_cancel_read(display);
    return n == 0 ? Woken::by_deadline : Woken::by_other;
  }
  // A connection closed at the other end reads as an error here.
  if (wl_display_read_events(display) != 0) return Woken::lost;
  // Whether any of it is for the default queue.
  if (wl_display_prepare_read(display) != 0) return Woken::by_events;
  wl_display_cancel_read(display);
  return Woken::by_other;
}

std::string display_name() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != '\0' ? name : "wayland-0";
}

std::string lost_line(std::string_view display, int error, std::string_view interface, std::uint32_t id,
                      std::uint32_t code) {
  const std::string on = std::string(display);
  if (error == EPROTO) {
    return "orbiflux: Wayland protocol error on display " + on + ": " + std::string(interface) + "@" +
           std::to_string(id) + ", error " + std::to_string(code);
  }
  if (error == EPIPE || error == ECONNRESET) {
    return "orbiflux: lost the Wayland display " + on + ": its compositor closed the connection";
  }
  return "orbiflux: lost the Wayland display " + on + ": " + std::strerror(error);
}

bool failed(wl_display* display) { return wl_display_get_error(display) != 0; }

std::string lost_line(wl_display* display) {
  const int error = wl_display_get_error(display) != 0 ? wl_display_get_error(display) : EPIPE;
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = error == EPROTO ? wl_display_get_protocol_error(display, &interface, &id) : 0;
  return lost_line(display_name(), error, interface != nullptr ? interface->name : "an object", id, code);
}

}  // namespace device::window::wayland
