/*
 * Wishes about compositing and fullscreen go out as window properties or as a client message to
 * the root window. A window not yet mapped has its state written directly; once mapped, the change
 * is asked for by message. Each function ends in XFlush, as Xlib could otherwise keep the request
 * in its buffer.
 */
#include "device/window/x11/x11_requests.h"

#include <X11/Xatom.h>

namespace device::window::x11 {

void keep_compositing(::Display* display, ::Window window) {
  // Xlib reads format 32 data as C longs, even where a long has 64 bits.
  const long keep = 2;  // 0: no preference, 1: bypass the compositor, 2: do not
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_BYPASS_COMPOSITOR", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&keep), 1);
  XFlush(display);
}

void request_fullscreen(::Display* display, ::Window window, bool on) {
  constexpr long kRemove = 0;
  constexpr long kAdd = 1;
  constexpr long kFromApplication = 1;  // the source indication of a normal program
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? kAdd : kRemove;
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  e.xclient.data.l[2] = 0;
  e.xclient.data.l[3] = kFromApplication;
  // A window manager selects these masks on the root window, so the event reaches it there.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display);
}

void open_fullscreen(::Display* display, ::Window window) {
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  // Appended to whatever states SDL gave the window as it made it.
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&fullscreen), 1);
  XFlush(display);
}

}  // namespace device::window::x11
