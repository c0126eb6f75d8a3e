#pragma once
// What the window's SDL files share, and no file outside the window includes: SDL itself
// and owning pointers to its objects.
#include <SDL.h>

#include <memory>

namespace device::window {

template <auto Destroy>
struct SdlDeleter {
  template <typename T>
  void operator()(T* p) const {
    Destroy(p);
  }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<&SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<&SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<&SDL_DestroyTexture>>;

}  // namespace device::window
