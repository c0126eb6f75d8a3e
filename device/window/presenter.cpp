/*
 * Chooses how the canvas reaches the window by trying ways in order and keeping the first that
 * reports itself ok. A GPU renderer comes first, then Wayland buffers or the window's own surface,
 * and last whatever renderer SDL offers. A renderer named in the environment goes straight to that
 * last step.
 */
#include "device/window/presenter.h"

#include "device/window/drivers.h"
#include "device/window/sdl_window.h"
#include "device/window/surface_presenter.h"
#include "device/window/texture_presenter.h"
#include "device/window/wayland/wayland.h"

namespace device::window {
namespace {

// Takes the renderer over and accepts null, so the result of SDL_CreateRenderer can be passed in
// unchecked.
std::unique_ptr<Presenter> through_renderer(RendererPtr renderer) {
  if (!renderer) return nullptr;
  auto p = std::make_unique<TexturePresenter>(std::move(renderer));
  if (!p->ok()) return nullptr;
  return p;
}

}  // namespace

std::unique_ptr<Presenter> choose_presenter(WindowPtr& window, std::string_view driver) {
  const bool renderer_named = user_set("SDL_RENDER_DRIVER");
  if (!renderer_named && (driver == "x11" || driver == "wayland") && may_have_gpu()) {
    RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED));
    if (renderer && !draws_on_processor(renderer.get())) return through_renderer(std::move(renderer));
    // Start again on a plain window: the renderer may have remade it for OpenGL.
    renderer.reset();
    // The renderer is released before this, as it belongs to the window being replaced.
    window = create_window();
    if (!window) return nullptr;
  }
#if ORBIFLUX_WAYLAND
  if (!renderer_named && driver == "wayland") {
    // The handles are fetched only here because the window may have been remade above.
    if (const wayland::Handles wl = wayland::handles_of(window.get()); wl.ok()) {
      auto p = std::make_unique<wayland::WaylandSurfacePresenter>(window.get(), wl.display, wl.surface);
      if (p->ok()) return p;
    }
  }
#endif
  if (!renderer_named && has_own_pixels(driver)) {
    // Through the display's own framebuffer, not SDL's emulation of one on a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL reads the hint when it creates the window's surface, so it is set before the presenter
    // exists.
    auto p = std::make_unique<SurfacePresenter>(window.get());
    if (p->ok()) return p;
  }
  return through_renderer(RendererPtr(SDL_CreateRenderer(window.get(), -1, 0)));
}

}  // namespace device::window
