#include "texture_presenter.h"

#include <utility>

#include "layout.h"

namespace device::window {

TexturePresenter::TexturePresenter(RendererPtr renderer) : renderer_(std::move(renderer)) { create_texture(); }

void TexturePresenter::present(const Canvas& canvas, std::span<const Span> changed) {
  if (texture_) {
    upload(lost_ ? whole_canvas() : changed, canvas);
    lost_ = false;
  }
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &w, &h);  // drawable pixels, not window points
  const Rect p = fit(w, h).picture;
  const SDL_Rect picture{p.x, p.y, p.w, p.h};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &picture);
  SDL_RenderPresent(renderer_.get());
}

void TexturePresenter::device_reset() { create_texture(); }

void TexturePresenter::create_texture() {
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   Canvas::width, Canvas::height));
  if (texture_) SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  lost_ = true;
}

// Converts the spans to colours and sends their bounding box to the texture.
void TexturePresenter::upload(std::span<const Span> spans, const Canvas& canvas) {
  if (spans.empty()) return;
  for (const Span& s : spans) {
    const std::uint8_t* in = canvas.row(s.y);
    std::uint32_t* out = argb_.data() + static_cast<std::size_t>(s.y) * Canvas::width;
    for (int x = s.x0; x < s.x1; ++x) out[x] = palette_[in[x] & 15];
  }
  const Box b = bounds(spans);
  const SDL_Rect box{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
  SDL_UpdateTexture(texture_.get(), &box, argb_.data() + static_cast<std::size_t>(b.y0) * Canvas::width + b.x0,
                    Canvas::width * static_cast<int>(sizeof(std::uint32_t)));
}

}  // namespace device::window
