#pragma once
#include <memory>
#include <vector>

#include "device/window/chunk_mask.h"
#include "device/picture/layout.h"
#include "device/picture/overlay.h"
#include "device/picture/pixel_blocks.h"
#include "device/window/presenter.h"
#include "device/window/x11/x11.h"

namespace device::window {

// Straight into the window's own pixels, for displays without a GPU (a virtual X server,
// a machine without graphics drivers). There a GPU renderer is emulated on the processor
// and costs milliseconds a frame; here only what changed is scaled into the window's
// pixels, and only the rectangles around it are handed to the display (on X11 inside the
// requests when they are small, x11_put.h, else through shared memory). A present that
// changed nothing sends nothing; the whole window goes after a resize, when the window
// was uncovered or changed, and at first.
class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window);

  // The window has pixels that this presenter can write (32 bits each).
  bool ok();

  void present(const Canvas& canvas, std::span<const Span> changed) override;
  void window_changed() override { send_all_ = true; }
  void set_overlay(const picture::Overlay* overlay) override {
    overlay_ = overlay;
    overlay_changed_ = true;
  }

  // More changed rectangles than this in one present are sent as their bounding box.
  static constexpr std::size_t kMaxRects = 64;

 private:
  picture::Pixels32 pixels() const;
  void start_over(SDL_Surface* s);
  void send(std::span<const Span> changed, const picture::Rect& former_overlay);
  void update_window();

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's pixels as last drawn, or nullptr: lost
  int w_ = 0;
  int h_ = 0;
  picture::Layout layout_;
  picture::Placement at_;  // where the picture lies in the window's pixels
  picture::Palette32 palette_{};
  picture::Format32 format_;
  bool send_all_ = true;  // the next present hands the whole window over
  ChunkMask changed_;
  std::vector<picture::Rect> rects_;
  std::vector<SDL_Rect> sdl_rects_;
  std::vector<picture::Rect> put_rects_;
  struct DeletePut {
    void operator()(x11::WindowPut* put) const;
  };
  std::unique_ptr<x11::WindowPut, DeletePut> put_;  // on X11: small updates go this way
  const picture::Overlay* overlay_ = nullptr;
  bool overlay_changed_ = false;  // set, moved, redrawn or taken away since the last present
  picture::Rect overlaid_;                 // where the surface holds an overlay now (w 0: none)
};

}  // namespace device::window
