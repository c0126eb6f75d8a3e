#pragma once
#include "device/window/sdl.h"

namespace device::window {

// The show's window, titled "Orbiflux", with its icon, hidden at first: at the scale the
// viewer chose (device::chosen_window), else at the largest whole multiple of the canvas
// that fits on the desktop, centred in its usable area, resizable, never made smaller
// than the canvas by the window manager's hand. Null if SDL cannot make one.
WindowPtr create_window();

}  // namespace device::window
