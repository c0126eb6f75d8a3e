#pragma once
// How the canvas gets onto the window. The display keeps track of what changed and hands
// it over; a presenter shows it in its own way.
#include <memory>
#include <span>
#include <string_view>

#include "device/canvas.h"
#include "device/change_tracker.h"
#include "device/picture/overlay.h"
#include "device/window/sdl.h"

namespace device::window {

class Presenter {
 public:
  virtual ~Presenter() = default;

  // Puts canvas on view. Only the spans in changed differ from the canvas presented
  // before (at first, every row); a presenter that lost what it showed, to a resize or
  // a reset, shows the whole canvas again.
  virtual void present(const Canvas& canvas, std::span<const Span> changed) = 0;

  // The graphics device was reset and lost what it held.
  virtual void device_reset() {}

  // From the next present on, the overlay goes over the picture, blended by its alpha
  // (nullptr: none). Called again whenever it changes or moves; it stays the caller's and
  // lives until the next call. Each present puts it on view with the picture, and what a
  // former overlay covered shows the picture, or the black around it, again.
  virtual void set_overlay(const picture::Overlay* overlay) = 0;

  // The window was resized, uncovered, configured or put in or out of fullscreen: the
  // next present puts all of it on view again.
  virtual void window_changed() {}

  // A present found the display holding every buffer it could draw in, and one is free
  // again: the next present catches up. Presenters whose presents never wait for a
  // buffer are never behind.
  virtual bool behind() { return false; }
};

// A GPU renderer where there is a GPU; the window's own pixels (on Wayland, buffers of
// the show's own over the window) where the only renderers would draw on the processor
// anyway. A renderer named in SDL_RENDER_DRIVER is used as
// is. Trying a renderer may remake the window, so window may be a new one afterwards
// (null if that failed); nullptr if no way works.
std::unique_ptr<Presenter> choose_presenter(WindowPtr& window, std::string_view driver);

}  // namespace device::window
