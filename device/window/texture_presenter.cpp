/*
 * Draws the canvas through a streaming texture the size of the canvas, which the renderer scales
 * into the window, with the overlay blended on top from a texture of its own. Changed spans pass
 * through argb_, a full copy of the canvas in colours that outlives the textures. After a texture
 * is made, lost_ makes the next present upload the whole canvas instead of the changed spans.
 */
#include "device/window/texture_presenter.h"

#include <utility>

#include "device/picture/layout.h"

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
  const picture::Rect p = picture::fit(w, h).picture;
  const SDL_Rect picture{p.x, p.y, p.w, p.h};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  // Clears the whole target, so the borders that the picture leaves free come out black.
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &picture);
  if (overlay_ != nullptr && overlay_texture_) {
    const SDL_Rect at{overlay_->at.x, overlay_->at.y, overlay_->at.w, overlay_->at.h};
    SDL_RenderCopy(renderer_.get(), overlay_texture_.get(), nullptr, &at);
  }
  SDL_RenderPresent(renderer_.get());
}

void TexturePresenter::device_reset() {
  create_texture();
  // Dropped first, since upload_overlay would otherwise keep a texture whose size still matches.
  overlay_texture_.reset();
  upload_overlay();
}

void TexturePresenter::set_overlay(const picture::Overlay* overlay) {
  overlay_ = overlay;
  upload_overlay();
}

// The overlay in a texture of its own size, kept while the size stays.
void TexturePresenter::upload_overlay() {
  // With no overlay the old texture stays, but present skips it because overlay_ is null.
  if (overlay_ == nullptr || overlay_->at.w <= 0 || overlay_->at.h <= 0) return;
  int w = 0;
  int h = 0;
  if (overlay_texture_) SDL_QueryTexture(overlay_texture_.get(), nullptr, nullptr, &w, &h);
  if (!overlay_texture_ || w != overlay_->at.w || h != overlay_->at.h) {
    overlay_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             overlay_->at.w, overlay_->at.h));
    if (!overlay_texture_) return;
    SDL_SetTextureBlendMode(overlay_texture_.get(), SDL_BLENDMODE_BLEND);
  }
  SDL_UpdateTexture(overlay_texture_.get(), nullptr, overlay_->argb.data(),
                    overlay_->at.w * static_cast<int>(sizeof(std::uint32_t)));
}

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
    // The mask keeps the index within 0 to 15; x1 itself is not drawn.
    for (int x = s.x0; x < s.x1; ++x) out[x] = palette_[in[x] & 15];
  }
  const Box b = bounds(spans);
  const SDL_Rect box{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
  // The box may cover pixels outside the spans, and argb_ still has their earlier colours. Spans
  // at y 10, x 5 to 8 and y 12, x 20 to 30 give a box 25 wide and 3 high, read from index 10 *
  // width + 5 with a whole canvas row as pitch.
  SDL_UpdateTexture(texture_.get(), &box, argb_.data() + static_cast<std::size_t>(b.y0) * Canvas::width + b.x0,
                    Canvas::width * static_cast<int>(sizeof(std::uint32_t)));
}

}  // namespace device::window
