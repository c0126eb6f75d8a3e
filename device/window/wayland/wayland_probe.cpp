#include "device/window/wayland/wayland_probe.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "device/window/wayland/wayland_wait.h"

namespace device::window::wayland {
namespace {

struct Globals {
  bool seat = false;
  bool listed = false;  // the roundtrip's answer came
};

void on_global(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
               std::uint32_t /*version*/) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) static_cast<Globals*>(data)->seat = true;
}
void on_global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

void on_done(void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
  static_cast<Globals*>(data)->listed = true;
}
constexpr wl_callback_listener kDoneListener{on_done};

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

Compositor probe_compositor(std::chrono::milliseconds limit) {
  // A socket handed down in WAYLAND_SOCKET can be connected to once, and that is SDL's.
  if (set("WAYLAND_SOCKET")) return Compositor::absent;
  // Without a runtime folder only an absolute WAYLAND_DISPLAY names a socket, and
  // libwayland would print an error of its own for not finding one.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!set("XDG_RUNTIME_DIR") && (name == nullptr || name[0] != '/')) return Compositor::absent;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return Compositor::absent;
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_callback* done = wl_display_sync(display);
  wl_callback_add_listener(done, &kDoneListener, &globals);
  const auto until = std::chrono::steady_clock::now() + limit;
  DeadlinePoll poll;
  bool lost = false;
  while (!globals.listed && !lost) {
    const Woken woken = sleep_on(display, poll, until);
    if (woken == Woken::by_deadline) break;
    lost = woken == Woken::lost || wl_display_dispatch_pending(display) < 0;
  }
  wl_callback_destroy(done);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!globals.listed) return lost ? Compositor::absent : Compositor::silent;
  return globals.seat ? Compositor::usable : Compositor::seatless;
}

}  // namespace device::window::wayland
