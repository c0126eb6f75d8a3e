#include "device/window/wayland/wayland_surface_presenter.h"

#include <string>

#include "device/window/answer_limit.h"
#include "device/picture/layout.h"
#include "device/window/quit_at_once.h"
#include "device/window/wayland/wayland_wait.h"

namespace device::window {

void WaylandSurfacePresenter::present(const Canvas& canvas, std::span<const Span> changed) {
  int w = 0;
  int h = 0;
  int dw = 0;
  int dh = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);  // on Wayland, the window's device pixels
  const wayland::SurfaceSize size = wayland::surface_size(w, h, dw, dh);
  const Layout l = fit(size.width, size.height);
  const Placement at{l.scale, l.picture.x, l.picture.y, l.picture.w, l.picture.h};
  if (!shm_.present(canvas, changed, {dw, dh, size, at})) quit_at_once("orbiflux: " + shm_.error(), 1);
  if (shm_.unanswered(kAnswerLimit)) {
    quit_at_once(silent_display_line("the Wayland display " + wayland::display_name()), 1);
  }
}

}  // namespace device::window
