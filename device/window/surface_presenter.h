#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "layout.h"
#include "presenter.h"

namespace device::window {

// Straight into the window's own pixels, for displays without a GPU (a virtual X server,
// a machine without graphics drivers). There a GPU renderer is emulated on the processor
// and costs milliseconds a frame; here only what changed is scaled into the window's
// pixels, and every present hands the whole window to the display.
class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  // The window has pixels that this presenter can write (32 bits each).
  bool ok();

  void present(const Canvas& canvas, std::span<const Span> changed) override;
  void set_overlay(const Overlay* overlay) override { overlay_ = overlay; }

 private:
  std::uint32_t* row(int y) const;
  void start_over(SDL_Surface* s);
  void draw(const Span& span, const Canvas& canvas);
  template <int K>
  void widen(const std::uint8_t* in, const Span& span, std::uint32_t* out) const;
  void draw_shrunk(const Canvas& canvas);
  // The overlay's part of a present: what a former one covered restored, the new one
  // blended over the picture.
  void draw_overlay(const Canvas& canvas, bool whole);
  std::uint32_t pixel_of(Rgb c) const;

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's pixels as last drawn, or nullptr: lost
  int w_ = 0;
  int h_ = 0;
  Layout layout_;
  std::array<std::uint32_t, 16> palette_{};
  const Overlay* overlay_ = nullptr;
  Rect overlaid_;  // where the surface holds an overlay now (none while w is 0)
  std::vector<Rgb> overlay_row_;
};

}  // namespace device::window
