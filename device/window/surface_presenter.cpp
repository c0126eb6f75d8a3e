#include "surface_presenter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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
  if (layout_.scale >= 1) {
    for (const Span& span : whole ? whole_canvas() : changed) draw(span, canvas);
  } else {
    draw_shrunk(canvas);
  }
  draw_overlay(canvas, whole);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(window_);
}

std::uint32_t* SurfacePresenter::row(int y) const {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface_->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * surface_->pitch);
}

// A new surface (the window was resized): black all over, then the whole picture.
void SurfacePresenter::start_over(SDL_Surface* s) {
  surface_ = s;
  w_ = s->w;
  h_ = s->h;
  layout_ = fit(w_, h_);
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const Rgb c = vga_palette[i];
    palette_[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
  }
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
}

// One span, each pixel a scale x scale block.
void SurfacePresenter::draw(const Span& span, const Canvas& canvas) {
  const int k = layout_.scale;
  const int top = layout_.picture.y + span.y * k;
  const std::uint8_t* in = canvas.row(span.y);
  const std::ptrdiff_t left = layout_.picture.x + static_cast<std::ptrdiff_t>(span.x0) * k;
  std::uint32_t* first = row(top) + left;
  switch (k) {
    case 1: widen<1>(in, span, first); break;
    case 2: widen<2>(in, span, first); break;
    case 3: widen<3>(in, span, first); break;
    default:
      for (int x = span.x0; x < span.x1; ++x) {
        std::fill_n(first + static_cast<std::ptrdiff_t>(x - span.x0) * k, k, palette_[in[x] & 15]);
      }
      break;
  }
  const std::size_t bytes = static_cast<std::size_t>(span.x1 - span.x0) * k * sizeof(std::uint32_t);
  for (int i = 1; i < k; ++i) std::memcpy(row(top + i) + left, first, bytes);
}

template <int K>
void SurfacePresenter::widen(const std::uint8_t* in, const Span& span, std::uint32_t* out) const {
  for (int x = span.x0; x < span.x1; ++x) {
    const std::uint32_t c = palette_[in[x] & 15];
    for (int i = 0; i < K; ++i) *out++ = c;
  }
}

// Smaller than the canvas: every present samples the whole picture anew.
void SurfacePresenter::draw_shrunk(const Canvas& canvas) {
  const Rect& p = layout_.picture;
  for (int y = 0; y < p.h; ++y) {
    const std::uint8_t* in = canvas.row(y * Canvas::height / p.h);
    std::uint32_t* out = row(p.y + y) + p.x;
    for (int x = 0; x < p.w; ++x) out[x] = palette_[in[x * Canvas::width / p.w] & 15];
  }
}

std::uint32_t SurfacePresenter::pixel_of(Rgb c) const {
  const SDL_PixelFormat* f = surface_->format;
  return (std::uint32_t{c.r} >> f->Rloss << f->Rshift) | (std::uint32_t{c.g} >> f->Gloss << f->Gshift) |
         (std::uint32_t{c.b} >> f->Bloss << f->Bshift) | f->Amask;
}

// Every pixel of the overlay's rectangle is written afresh at each present, blended over
// the picture as the canvas is now; where a former overlay lay and this one does not,
// the picture alone. The window goes to the display whole, so both are on view with it.
void SurfacePresenter::draw_overlay(const Canvas& canvas, bool whole) {
  const Rect none{};
  const Rect& now = overlay_ != nullptr ? overlay_->at : none;
  const auto clipped = [this](const Rect& r) {
    const int x0 = std::max(0, r.x);
    const int y0 = std::max(0, r.y);
    return Rect{x0, y0, std::max(0, std::min(w_, r.x + r.w) - x0), std::max(0, std::min(h_, r.y + r.h) - y0)};
  };
  if (!whole && overlaid_.w > 0 && !(overlaid_ == now)) {
    const Rect r = clipped(overlaid_);
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::uint32_t* out = row(y);
      for (int x = r.x; x < r.x + r.w; ++x) out[x] = pixel_of(picture_pixel(layout_, canvas, x, y));
    }
  }
  overlaid_ = none;
  if (overlay_ == nullptr) return;
  const Rect r = clipped(now);
  overlay_row_.resize(static_cast<std::size_t>(now.w));
  for (int y = r.y; y < r.y + r.h; ++y) {
    compose_row(*overlay_, layout_, canvas, y - now.y, overlay_row_);
    std::uint32_t* out = row(y);
    for (int x = r.x; x < r.x + r.w; ++x) out[x] = pixel_of(overlay_row_[static_cast<std::size_t>(x - now.x)]);
  }
  overlaid_ = now;
}

}  // namespace device::window
