#include "device/window/surface_presenter.h"

#include <cstddef>

#include "device/picture/layout.h"
#include "device/window/x11/x11.h"

namespace device::window {

SurfacePresenter::SurfacePresenter(SDL_Window* window) : window_(window) {
#if ORBIFLUX_X11
  if (const x11::Handles x = x11::handles_of(window); x.ok()) put_.reset(new x11::WindowPut(x.display, x.window));
#endif
}

void SurfacePresenter::DeletePut::operator()([[maybe_unused]] x11::WindowPut* put) const {
#if ORBIFLUX_X11
  delete put;
#endif
}

bool SurfacePresenter::ok() {
  const SDL_Surface* s = SDL_GetWindowSurface(window_);
  return s != nullptr && s->format->BytesPerPixel == 4;
}

void SurfacePresenter::present(const Canvas& canvas, std::span<const Span> changed) {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (s == nullptr || s->format->BytesPerPixel != 4 || (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)) {
    surface_ = nullptr;  // what it shows is not known any more
    return;
  }
  const bool whole = s != surface_ || s->w != w_ || s->h != h_;
  if (whole) start_over(s);
  const std::span<const Span> drawn = whole ? whole_canvas() : changed;
  picture::draw_changes(canvas, drawn, palette_, at_, pixels());
  // The overlay after the picture: the spans drawn may have gone over it. A new surface
  // holds none.
  const picture::Rect former = whole ? picture::Rect{} : overlaid_;
  overlaid_ = picture::put_overlay(overlay_, former, layout_, canvas, format_, pixels(), w_, h_);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (send_all_) {
    SDL_UpdateWindowSurface(window_);
    send_all_ = false;
  } else {
    send(drawn, former);
  }
  overlay_changed_ = false;
}

picture::Pixels32 SurfacePresenter::pixels() const {
  return {static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / static_cast<int>(sizeof(std::uint32_t))};
}

// A new surface (the window was resized): black all over, then the whole picture, and
// the whole window sent.
void SurfacePresenter::start_over(SDL_Surface* s) {
  surface_ = s;
  w_ = s->w;
  h_ = s->h;
  layout_ = picture::fit(w_, h_);
  at_ = picture::placement_of(layout_);
  const SDL_PixelFormat* f = s->format;
  format_ = {f->Rloss, f->Gloss, f->Bloss, f->Rshift, f->Gshift, f->Bshift, f->Amask};
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const Rgb c = vga_palette[i];
    palette_[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
  }
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  send_all_ = true;
}

// The rectangles of the window that hold the changed spans, rows with the same changed
// stretch joined into one, and, when the overlay changed, where it was and where it is;
// nothing at all when nothing changed.
void SurfacePresenter::send(std::span<const Span> changed, const picture::Rect& former_overlay) {
  rects_.clear();
  if (!changed.empty() && at_.scale < 1) {
    rects_.push_back({at_.x, at_.y, at_.w, at_.h});
  } else if (!changed.empty()) {
    changed_.clear();
    changed_.add(changed);
    const int k = at_.scale;
    for (const Box& b : changed_.boxes(kMaxRects)) {
      rects_.push_back({at_.x + b.x0 * k, at_.y + b.y0 * k, (b.x1 - b.x0) * k, (b.y1 - b.y0) * k});
    }
  }
  if (overlay_changed_) {
    const picture::Rect& was = former_overlay;
    const picture::Rect& now = overlaid_;
    if (was.w > 0) rects_.push_back({was.x, was.y, was.w, was.h});
    if (now.w > 0 && !(now == was)) rects_.push_back({now.x, now.y, now.w, now.h});
  }
  if (!rects_.empty()) update_window();
}

void SurfacePresenter::update_window() {
#if ORBIFLUX_X11
  if (put_) {
    x11::WindowPut::choose(rects_, put_rects_);
    const auto* pixels = static_cast<const std::uint32_t*>(surface_->pixels);
    if (!put_rects_.empty() && put_->put(pixels, w_, h_, surface_->pitch, put_rects_)) return;
  }
#endif
  sdl_rects_.clear();
  for (const picture::Rect& r : rects_) sdl_rects_.push_back({r.x, r.y, r.w, r.h});
  SDL_UpdateWindowSurfaceRects(window_, sdl_rects_.data(), static_cast<int>(sdl_rects_.size()));
}

}  // namespace device::window
