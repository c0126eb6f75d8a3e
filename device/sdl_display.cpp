// The show in a desktop window, through SDL2. This is the only file that sees SDL.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "display.h"

namespace device {
namespace {

using Clock = std::chrono::steady_clock;

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

// SDL's video subsystem, started for as long as the object lives.
class VideoSubsystem {
 public:
  VideoSubsystem() {
    // SDL would turn Ctrl+C and SIGTERM into a quit event that nobody is waiting for;
    // the show wants them to end the program the ordinary way.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  ~VideoSubsystem() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

constexpr int kMarginPx = 64;  // room left on the desktop for panels and the title bar

class SdlDisplay final : public Display {
 public:
  int open() override;
  bool delay(const Canvas& canvas, int ms) override;
  void close() override;

 private:
  void upload(const Canvas& canvas);
  void present();
  bool handle(const SDL_Event& event);  // false: the viewer closed the window
  void toggle_fullscreen();

  std::unique_ptr<VideoSubsystem> video_;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  std::array<std::uint32_t, 16> argb_{};
  std::vector<std::uint8_t> shown_;  // the canvas now in the texture
};

// With no display SDL quietly falls back to drivers that show nothing; unless the user
// asked for one of them by name, that means there is no screen to show the show on.
bool is_invisible_driver(const char* name) {
  if (name == nullptr) return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != '\0') return false;
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

int SdlDisplay::open() {
  video_ = std::make_unique<VideoSubsystem>();
  if (!video_->ok() || is_invisible_driver(SDL_GetCurrentVideoDriver())) {
    close();
    return -2;
  }
  // The largest whole multiple of 640 x 480 that fits on the desktop keeps pixels square.
  int scale = 1;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = std::max(1, std::min((usable.w - kMarginPx) / Canvas::width, (usable.h - kMarginPx) / Canvas::height));
  }
  window_.reset(SDL_CreateWindow("Orbiflux", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Canvas::width * scale,
                                 Canvas::height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) {
    close();
    return -10;
  }
  SDL_SetWindowMinimumSize(window_.get(), Canvas::width, Canvas::height);
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) {
    close();
    return -10;
  }
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   Canvas::width, Canvas::height));
  if (!texture_) {
    close();
    return -5;
  }
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  for (std::size_t i = 0; i < argb_.size(); ++i) {
    const Rgb c = vga_palette[i];
    argb_[i] = 0xFF000000U | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  shown_.clear();
  upload(Canvas{});
  present();
  return 0;
}

void SdlDisplay::close() {
  texture_.reset();
  renderer_.reset();
  window_.reset();
  video_.reset();
}

void SdlDisplay::upload(const Canvas& canvas) {
  if (shown_ == canvas.pixels) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < Canvas::height; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
    const std::uint8_t* in = canvas.row(y);
    for (int x = 0; x < Canvas::width; ++x) out[x] = argb_[in[x] & 15];
  }
  SDL_UnlockTexture(texture_.get());
  shown_ = canvas.pixels;
}

// SDL keeps no back buffer between presents, so every present draws the whole picture:
// the canvas at the largest whole scale that fits the drawable area, centred on black.
void SdlDisplay::present() {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  const int scale = std::min(w / Canvas::width, h / Canvas::height);
  SDL_Rect dst{};
  if (scale >= 1) {
    dst = {(w - Canvas::width * scale) / 2, (h - Canvas::height * scale) / 2, Canvas::width * scale,
           Canvas::height * scale};
  } else {
    // Smaller than the screen itself: shrink to fit rather than crop.
    const double f = std::min(static_cast<double>(w) / Canvas::width, static_cast<double>(h) / Canvas::height);
    dst.w = static_cast<int>(Canvas::width * f);
    dst.h = static_cast<int>(Canvas::height * f);
    dst.x = (w - dst.w) / 2;
    dst.y = (h - dst.h) / 2;
  }
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dst);
  SDL_RenderPresent(renderer_.get());
}

void SdlDisplay::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlDisplay::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return false;
    case SDL_KEYDOWN: {
      // Window chores only: no key reaches the show.
      const SDL_Keysym k = event.key.keysym;
      const bool alt_enter = (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0;
      if ((k.sym == SDLK_F11 || alt_enter) && event.key.repeat == 0) {
        toggle_fullscreen();
        present();
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        present();
      }
      break;
    default:
      break;
  }
  return true;
}

bool SdlDisplay::delay(const Canvas& canvas, int ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  upload(canvas);
  present();
  // Events are handled while waiting; the wait sleeps in SDL's event wait until close to
  // the deadline and then sleeps the last stretch precisely.
  constexpr auto kFinalStretch = std::chrono::milliseconds(2);
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (!handle(event)) return false;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return true;
    const auto left = deadline - now;
    if (left > kFinalStretch) {
      const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left - kFinalStretch).count();
      if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<std::int64_t>(wait_ms, 1))) != 0 && !handle(event)) {
        return false;
      }
    } else {
      std::this_thread::sleep_until(deadline);
    }
  }
}

}  // namespace

std::unique_ptr<Display> make_platform_display() { return std::make_unique<SdlDisplay>(); }

}  // namespace device
