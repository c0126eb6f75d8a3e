/*
 * Sizes and centres the canvas picture by integer division, and falls back to a fractional factor
 * only when not even scale 1 fits.
 */
#include "device/picture/layout.h"

#include <algorithm>

#include "device/canvas.h"

namespace device::picture {

Layout fit(int width_px, int height_px) {
  Layout l;
  l.scale = std::max(0, std::min(width_px / Canvas::width, height_px / Canvas::height));
  if (l.scale >= 1) {
    l.picture.w = Canvas::width * l.scale;
    l.picture.h = Canvas::height * l.scale;
  } else {
    const double f = std::min(static_cast<double>(width_px) / Canvas::width,
                              static_cast<double>(height_px) / Canvas::height);
    // At least one pixel each way, since sampling a shrunk picture divides by these sizes.
    l.picture.w = std::max(1, static_cast<int>(Canvas::width * f));
    l.picture.h = std::max(1, static_cast<int>(Canvas::height * f));
  }
  l.picture.x = (width_px - l.picture.w) / 2;
  l.picture.y = (height_px - l.picture.h) / 2;
  return l;
}

// A 1920 x 1080 area gives min(1856 / 640, 1016 / 480) = 2.
int opening_scale(int usable_width_px, int usable_height_px) {
  return std::max(1, std::min((usable_width_px - kDesktopMarginPx) / Canvas::width,
                              (usable_height_px - kDesktopMarginPx) / Canvas::height));
}

}  // namespace device::picture
