#include "device/window/x11/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstdio>

#include "device/window/timing.h"

namespace device::window::x11 {
namespace {

std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_destroyed{false};

const char* name_of(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  return name != nullptr && *name != '\0' ? name : "(unnamed)";
}

// Xlib calls this when a connection breaks; it must not return.
int on_broken_connection(Display* display) {
  char line[256];
  std::snprintf(line, sizeof line, "orbiflux: lost the X display %s: its server closed the connection",
                name_of(display));
  quit_at_once(line, 1);
}

int on_error(Display* display, XErrorEvent* error) {
  const unsigned long window = g_window.load();
  const bool names_window = window != 0 && error->resourceid == window;
  if (names_window && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    g_destroyed.store(true);
  }
  // Every call on a destroyed window fails, until the show has closed it.
  if (g_destroyed.load()) return 0;
  char what[128] = "";
  XGetErrorText(display, error->error_code, what, sizeof what);
  char line[320];
  std::snprintf(line, sizeof line, "orbiflux: X error on display %s: %s (request %d.%d)", name_of(display), what,
                error->request_code, error->minor_code);
  quit_at_once(line, 1);
}

}  // namespace

void handle_errors() {
  static const bool installed = [] {
    // Before any other Xlib call: the probe connects from a thread of its own.
    XInitThreads();
    XSetIOErrorHandler(on_broken_connection);
    XSetErrorHandler(on_error);
    return true;
  }();
  (void)installed;
}

void watch_window(unsigned long window) {
  g_destroyed.store(false);
  g_window.store(window);
}

bool window_destroyed() { return g_destroyed.load(); }

void release_destroyed(::Display* display, unsigned long window) {
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = display;
  unmapped.xunmap.event = window;
  unmapped.xunmap.window = window;
  XPutBackEvent(display, &unmapped);
}

}  // namespace device::window::x11
