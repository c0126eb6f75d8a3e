#pragma once
// What becomes of the X errors that reach no one else: Xlib's own handlers print a raw
// report and call exit, whose handlers then close the window on the connection that
// failed, which can print the report again or wait on the dead connection for ever.
#include <X11/Xlib.h>

namespace device::window::x11 {

// Installs the handlers for every X connection of the process, and makes Xlib safe for
// threads; the first call does it, before the first connection is made, so that SDL's
// own handlers hand on to these.
// A connection that breaks (the server ended) ends the program at once: one line on
// standard error naming the display, status 1. So does a protocol error, unless it is
// one that the window's destruction explains.
void handle_errors();

// The show's window, by its X id. Once an error says that it no longer exists (a
// program such as xdotool destroyed it), it counts as closed, and errors from the calls
// that still name it are ignored.
void watch_window(unsigned long window);
bool window_destroyed();

// Lets SDL destroy its side of a window that was destroyed from outside, as it destroys
// any: it hides a window first, and where it takes it for mapped it waits for the
// window's UnmapNotify, which a window that is gone may never send (under a window
// manager, for one). That event is put in the display's queue, ready for SDL's wait.
void release_destroyed(::Display* display, unsigned long window);

}  // namespace device::window::x11
