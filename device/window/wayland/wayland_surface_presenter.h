#pragma once
#include "device/window/presenter.h"
#include "device/window/wayland/wayland_presenter.h"

namespace device::window::wayland {

// On Wayland without a GPU: the show's own shared-memory buffers over the window
// (wayland_presenter.h), at the window's device pixels. A compositor that cannot take
// them, or stops answering while it holds them all, ends the show with one line.
class WaylandSurfacePresenter final : public Presenter {
 public:
  WaylandSurfacePresenter(SDL_Window* window, wl_display* display, wl_surface* surface)
      : window_(window), shm_(display, surface) {}
  bool ok() const { return shm_.ok(); }

  void present(const Canvas& canvas, std::span<const Span> changed) override;
  void window_changed() override { shm_.repaint_all(); }
  bool behind() override { return shm_.behind(); }
  void set_overlay(const picture::Overlay* overlay) override { shm_.set_overlay(overlay); }

 private:
  SDL_Window* window_;
  ShmPresenter shm_;
};

}  // namespace device::window::wayland
