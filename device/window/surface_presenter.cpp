#include "surface_presenter.h"

#include <cstddef>

#include "layout.h"

namespace device::window {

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
  if (at_.scale >= 1) {
    for (const Span& span : drawn) draw_span(canvas, span, palette_, at_, pixels());
  } else if (!drawn.empty()) {
    draw_shrunk(canvas, palette_, at_, pixels());
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (send_all_) {
    SDL_UpdateWindowSurface(window_);
    send_all_ = false;
  } else {
    send(drawn);
  }
}

Pixels32 SurfacePresenter::pixels() const {
  return {static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / static_cast<int>(sizeof(std::uint32_t))};
}

// A new surface (the window was resized): black all over, then the whole picture, and
// the whole window sent.
void SurfacePresenter::start_over(SDL_Surface* s) {
  surface_ = s;
  w_ = s->w;
  h_ = s->h;
  const Layout l = fit(w_, h_);
  at_ = {l.scale, l.picture.x, l.picture.y, l.picture.w, l.picture.h};
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const Rgb c = vga_palette[i];
    palette_[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
  }
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  send_all_ = true;
}

// The rectangles of the window that hold the changed spans, rows with the same changed
// stretch joined into one; nothing at all when nothing changed.
void SurfacePresenter::send(std::span<const Span> changed) {
  if (changed.empty()) return;
  rects_.clear();
  if (at_.scale < 1) {
    rects_.push_back({at_.x, at_.y, at_.w, at_.h});
  } else {
    changed_.clear();
    changed_.add(changed);
    const int k = at_.scale;
    for (const Box& b : changed_.boxes(kMaxRects)) {
      rects_.push_back({at_.x + b.x0 * k, at_.y + b.y0 * k, (b.x1 - b.x0) * k, (b.y1 - b.y0) * k});
    }
  }
  SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

}  // namespace device::window
