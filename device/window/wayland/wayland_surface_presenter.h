#pragma once
#include "device/window/presenter.h"
#include "device/window/wayland/sdl_wayland.h"
#include "device/window/wayland/wayland_presenter.h"

namespace device::window {

// On Wayland without a GPU: the show's own shared-memory buffers over the window
// (wayland_presenter.h), at the window's device pixels. A compositor that cannot take
// them, or stops answering while it holds them all, ends the show with one line.
class WaylandSurfacePresenter final : public Presenter {
 public:
  WaylandSurfacePresenter(SDL_Window* window, const WaylandWindow& wl)
      : window_(window), shm_(wl.display, wl.surface) {}
  bool ok() const { return shm_.ok(); }

  void present(const Canvas& canvas, std::span<const Span> changed) override;
  void window_changed() override { shm_.repaint_all(); }
  bool behind() override { return shm_.behind(); }
  void set_overlay(const Overlay* overlay) override { shm_.set_overlay(overlay); }

 private:
  SDL_Window* window_;
  wayland::ShmPresenter shm_;
};

}  // namespace device::window
