#pragma once
#include <cstdint>
#include <vector>

#include "device/picture/pixel_blocks.h"
#include "device/window/presenter.h"

namespace device::window {

// Through a texture on the GPU: only what changed is uploaded, and every present draws
// the whole picture again, since SDL does not keep the back buffer between presents.
class TexturePresenter final : public Presenter {
 public:
  explicit TexturePresenter(RendererPtr renderer);
  bool ok() const { return texture_ != nullptr; }

  void present(const Canvas& canvas, std::span<const Span> changed) override;
  void device_reset() override;
  void set_overlay(const picture::Overlay* overlay) override;

 private:
  void create_texture();
  void upload_overlay();
  void upload(std::span<const Span> spans, const Canvas& canvas);

  RendererPtr renderer_;
  TexturePtr texture_;
  bool lost_ = true;  // the texture holds nothing of the canvas
  picture::Palette32 palette_ = picture::xrgb_palette();  // ARGB8888
  const picture::Overlay* overlay_ = nullptr;
  TexturePtr overlay_texture_;  // the overlay's pixels, blended over the picture
  std::vector<std::uint32_t> argb_ =
      std::vector<std::uint32_t>(static_cast<std::size_t>(Canvas::width) * Canvas::height, 0);
};

}  // namespace device::window
