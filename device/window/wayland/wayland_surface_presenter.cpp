/*
 * Measures the window afresh at each present, fits the picture to it and hands both to the
 * shared-memory presenter, ending the program if that fails or the compositor falls silent.
 */
#include "device/window/wayland/wayland_surface_presenter.h"

#include <string>

#include "device/window/timing.h"
#include "device/picture/layout.h"
#include "device/window/wayland/wayland_wait.h"

namespace device::window::wayland {

void WaylandSurfacePresenter::present(const Canvas& canvas, std::span<const Span> changed) {
  int w = 0;
  int h = 0;
  int dw = 0;
  int dh = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);  // on Wayland, the window's device pixels
  const SurfaceSize size = surface_size(w, h, dw, dh);
  const picture::Layout l = picture::fit(size.width, size.height);
  if (!shm_.present(canvas, changed, {dw, dh, size, picture::placement_of(l)})) quit_at_once("orbiflux: " + shm_.error(), 1);
  // A present that is merely owed also returns true above, so a hung compositor shows only here.
  if (shm_.unanswered(kAnswerLimit)) {
    quit_at_once(silent_display_line("the Wayland display " + display_name()), 1);
  }
}

}  // namespace device::window::wayland
