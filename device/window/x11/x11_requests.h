#pragma once
// Requests to the window manager and the compositor about the show's window, made
// through the window's own X connection. Each is sent and not waited for.
#include <X11/Xlib.h>

namespace device::window::x11 {

// _NET_WM_BYPASS_COMPOSITOR = 2: a compositor is asked to go on compositing the window,
// as it would otherwise stop for a full-screen game, so frames stay whole and tear-free.
void keep_compositing(::Display* display, ::Window window);

// Asks the window manager (EWMH's _NET_WM_STATE) to put the window in fullscreen or out
// of it. The window manager answers by resizing the window, which the show handles as
// any resize; without a window manager nothing happens.
void request_fullscreen(::Display* display, ::Window window, bool on);

// For a window not yet mapped: it says of itself that it is in fullscreen (_NET_WM_STATE),
// which the window manager reads as it maps the window.
void open_fullscreen(::Display* display, ::Window window);

}  // namespace device::window::x11
