// The show in a desktop window, through SDL2. This is the only file that sees SDL.
//
// Pacing is the show's whole point, so a wait is built to keep its length to the
// millisecond and to cost next to nothing: the picture is put on view at once, the time
// left is spent asleep waiting for window events (so a close request still ends the show
// at once), and the last stretch is slept to the deadline. Nothing waits for the
// display's refresh: a refresh-locked present can take 16.7 ms at 60 Hz, longer than the
// show's shortest waits. A compositing desktop still shows every frame without tearing.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#if defined(__linux__)
#define ORBIFLUX_X11_WAIT 1
#endif
#if defined(ORBIFLUX_XLIB)
// The window's own dealings with the X server: errors, a silent server, requests.
#define ORBIFLUX_X11 1
#include "x11_errors.h"
#include "x11_probe.h"
#include "x11_window.h"
#endif
#endif

#include "display.h"
#include "stall_watchdog.h"
#if defined(ORBIFLUX_WAYLAND) && !defined(SDL_VIDEO_DRIVER_WAYLAND)
#undef ORBIFLUX_WAYLAND  // an SDL without its Wayland driver has no Wayland windows
#endif
#if defined(ORBIFLUX_WAYLAND)
// The window's own dealings with the compositor: probe, wait, presenter (device/window/).
#include <SDL_syswm.h>

#include "file_size_guard.h"
#include "quit_at_once.h"
#include "wayland_presenter.h"
#include "wayland_probe.h"
#include "wayland_wait.h"
#endif

namespace device {
namespace {

using Clock = std::chrono::steady_clock;

template <auto Destroy>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Destroy(p);
  }
};
using WindowPtr = std::unique_ptr<SDL_Window, Deleter<&SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, Deleter<&SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, Deleter<&SDL_DestroyTexture>>;

// Calls f with each name in a comma-separated list of SDL video drivers.
template <typename F>
void for_each_driver(std::string_view names, F&& f) {
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    f(names.substr(0, comma));
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
}

// SDL's video subsystem, started for as long as the object lives.
class VideoSubsystem {
 public:
  // without_wayland: SDL's Wayland driver must not be tried, not even where it is named.
  explicit VideoSubsystem(bool without_wayland) {
    // SDL would turn Ctrl+C and SIGTERM into a quit event that nobody is waiting for;
    // the show wants them to end the program the ordinary way.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL 2.26 asks X11 compositors to leave its windows alone (bypass 1), for games'
    // latency; the show would rather keep the compositor's tear-free presentation. With
    // the hint off SDL asks nothing, and the window asks for compositing itself.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (without_wayland ? !leave_out_wayland() : !skip_wayland_without_session()) return;
    ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  ~VideoSubsystem() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;
  bool ok() const { return ok_; }

 private:
  // Every Wayland session has a runtime folder. Without one, trying the Wayland driver
  // only makes libwayland print an error of its own on the console, beside the show's
  // message; so unless the user names a driver, the others are tried without it.
  static bool skip_wayland_without_session() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((asked != nullptr && *asked != '\0') || (runtime != nullptr && *runtime != '\0')) return true;
    return leave_out_wayland();
  }

  // SDL tries the drivers named in SDL_VIDEODRIVER, else all it has, but Wayland's.
  // False if that leaves none.
  static bool leave_out_wayland() {
    std::string drivers;
    const auto add = [&](std::string_view name) {
      if (name.empty() || name == "wayland") return;
      if (!drivers.empty()) drivers += ',';
      drivers += name;
    };
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
      for_each_driver(asked, add);
    } else {
      for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) add(SDL_GetVideoDriver(i));
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    return !drivers.empty();
  }

  bool ok_ = false;
};

// Linux lets a sleep end up to 50 µs late by default ("timer slack"); over the thousands
// of waits in the show that adds up to a visible drift, so while the window is open the
// thread asks for 1 µs. Nothing is spent on it: the thread still sleeps.
class FineTimerSlack {
 public:
  FineTimerSlack() {
#if defined(__linux__)
    saved_ns_ = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
  }
  ~FineTimerSlack() {
#if defined(__linux__)
    if (saved_ns_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_ns_), 0, 0, 0);
#endif
  }
  FineTimerSlack(const FineTimerSlack&) = delete;
  FineTimerSlack& operator=(const FineTimerSlack&) = delete;

 private:
  [[maybe_unused]] long saved_ns_ = 0;
};

// Where the picture goes in an output of w x h pixels: at the largest whole scale that
// fits, centred on black. An output smaller than the picture itself (scale 0) shrinks it
// to fit rather than crop it.
struct Layout {
  int scale = 1;
  SDL_Rect picture{};
};

Layout fit(int w, int h) {
  Layout l;
  l.scale = std::max(0, std::min(w / Canvas::width, h / Canvas::height));
  if (l.scale >= 1) {
    l.picture.w = Canvas::width * l.scale;
    l.picture.h = Canvas::height * l.scale;
  } else {
    const double f = std::min(static_cast<double>(w) / Canvas::width, static_cast<double>(h) / Canvas::height);
    l.picture.w = std::max(1, static_cast<int>(Canvas::width * f));
    l.picture.h = std::max(1, static_cast<int>(Canvas::height * f));
  }
  l.picture.x = (w - l.picture.w) / 2;
  l.picture.y = (h - l.picture.h) / 2;
  return l;
}

// One row's changed pixels, x0 included and x1 not.
struct Span {
  int y, x0, x1;
};

// The canvas as it was last put on view, and what a new canvas changes of it. Most waits
// follow a few lines of drawing, so converting only what changed is what keeps a wait
// cheap. Rows are compared whole; a changed row is then walked 32 pixels at a time and
// its changed stretches become spans, so the two sides of an outline are two short spans
// rather than one across the inside.
class ShownCanvas {
 public:
  // Where canvas differs from what is on view; afterwards canvas counts as on view.
  const std::vector<Span>& update(const Canvas& canvas) {
    spans_.clear();
    for (int y = 0; y < Canvas::height; ++y) {
      const std::uint8_t* now = canvas.row(y);
      std::uint8_t* was = shown_.row(y);
      if (!valid_) {
        std::memcpy(was, now, Canvas::width);
        spans_.push_back({y, 0, Canvas::width});
      } else if (std::memcmp(now, was, Canvas::width) != 0) {
        add_changes(y, now, was);
      }
    }
    valid_ = true;
    return spans_;
  }
  // The next update reports the whole canvas.
  void forget() { valid_ = false; }

 private:
  static constexpr int kChunk = 32;  // pixels compared at a time
  static constexpr int kChunks = Canvas::width / kChunk;

  static bool chunk_differs(const std::uint8_t* now, const std::uint8_t* was) {
    std::uint64_t diff = 0;
    for (int i = 0; i < kChunk; i += 8) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, now + i, 8);
      std::memcpy(&b, was + i, 8);
      diff |= a ^ b;
    }
    return diff != 0;
  }

  // Each run of changed chunks becomes one span; unchanged chunks between them split it.
  void add_changes(int y, const std::uint8_t* now, std::uint8_t* was) {
    int first = -1;
    for (int c = 0; c <= kChunks; ++c) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(c) * kChunk;
      const bool changed = c < kChunks && chunk_differs(now + at, was + at);
      if (changed && first < 0) first = c;
      if (changed || first < 0) continue;
      const int x0 = first * kChunk;
      const int x1 = c * kChunk;
      std::memcpy(was + x0, now + x0, static_cast<std::size_t>(x1 - x0));
      spans_.push_back({y, x0, x1});
      first = -1;
    }
  }

  Canvas shown_;
  bool valid_ = false;
  std::vector<Span> spans_;
};

// Puts the whole canvas on the window, one way or another.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void present(const Canvas& canvas) = 0;
  // The graphics device was reset and lost what it held.
  virtual void device_reset() {}
  // The window was resized, uncovered or configured: the next present redraws it all.
  virtual void window_changed() {}
  // A present found the display holding every buffer, and one is free again.
  virtual bool behind() { return false; }
};

// Through a texture on the GPU: only what changed is uploaded, and every present draws
// the whole picture again, since SDL does not keep the back buffer between presents.
class TexturePresenter final : public Presenter {
 public:
  explicit TexturePresenter(RendererPtr renderer) : renderer_(std::move(renderer)) {
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      const Rgb c = vga_palette[i];
      palette_[i] = 0xFF000000U | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
    create_texture();
  }
  bool ok() const { return texture_ != nullptr; }

  void present(const Canvas& canvas) override {
    upload(shown_.update(canvas), canvas);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);  // drawable pixels, not window points
    const Layout layout = fit(w, h);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &layout.picture);
    SDL_RenderPresent(renderer_.get());
  }

  void device_reset() override {
    create_texture();
    shown_.forget();
  }

 private:
  void create_texture() {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     Canvas::width, Canvas::height));
    if (texture_) SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  }

  // Converts the changed spans to colours and sends their bounding box to the texture.
  void upload(const std::vector<Span>& spans, const Canvas& canvas) {
    if (spans.empty() || !texture_) return;
    int x0 = Canvas::width;
    int x1 = 0;
    for (const Span& s : spans) {
      const std::uint8_t* in = canvas.row(s.y);
      std::uint32_t* out = argb_.data() + static_cast<std::size_t>(s.y) * Canvas::width;
      for (int x = s.x0; x < s.x1; ++x) out[x] = palette_[in[x] & 15];
      x0 = std::min(x0, s.x0);
      x1 = std::max(x1, s.x1);
    }
    const int y0 = spans.front().y;
    const SDL_Rect box{x0, y0, x1 - x0, spans.back().y + 1 - y0};
    SDL_UpdateTexture(texture_.get(), &box, argb_.data() + static_cast<std::size_t>(y0) * Canvas::width + x0,
                      Canvas::width * static_cast<int>(sizeof(std::uint32_t)));
  }

  RendererPtr renderer_;
  TexturePtr texture_;
  std::array<std::uint32_t, 16> palette_{};
  std::vector<std::uint32_t> argb_ =
      std::vector<std::uint32_t>(static_cast<std::size_t>(Canvas::width) * Canvas::height, 0);
  ShownCanvas shown_;
};

// Straight into the window's own pixels, for displays without a GPU (a virtual X server,
// a machine without graphics drivers). There a GPU renderer is emulated on the processor
// and costs milliseconds a frame; here only what changed is scaled into the window's
// pixels, and every present hands the whole window to the display.
class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  // The window has pixels that this presenter can write (32 bits each).
  bool ok() {
    const SDL_Surface* s = SDL_GetWindowSurface(window_);
    return s != nullptr && s->format->BytesPerPixel == 4;
  }

  void present(const Canvas& canvas) override {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr || s->format->BytesPerPixel != 4) return;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    if (s != surface_ || s->w != w_ || s->h != h_) start_over(s);
    if (layout_.scale >= 1) {
      for (const Span& span : shown_.update(canvas)) draw(span, canvas);
    } else {
      draw_shrunk(canvas);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_UpdateWindowSurface(window_);
  }

 private:
  std::uint32_t* row(int y) const {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface_->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface_->pitch);
  }

  // A new surface (the window was resized): black all over, then the whole picture.
  void start_over(SDL_Surface* s) {
    surface_ = s;
    w_ = s->w;
    h_ = s->h;
    layout_ = fit(w_, h_);
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      const Rgb c = vga_palette[i];
      palette_[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
    }
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    shown_.forget();
  }

  // One span, each pixel a scale x scale block.
  void draw(const Span& span, const Canvas& canvas) {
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
  void widen(const std::uint8_t* in, const Span& span, std::uint32_t* out) const {
    for (int x = span.x0; x < span.x1; ++x) {
      const std::uint32_t c = palette_[in[x] & 15];
      for (int i = 0; i < K; ++i) *out++ = c;
    }
  }

  // Smaller than the canvas: every present samples the whole picture anew.
  void draw_shrunk(const Canvas& canvas) {
    const SDL_Rect& p = layout_.picture;
    for (int y = 0; y < p.h; ++y) {
      const std::uint8_t* in = canvas.row(y * Canvas::height / p.h);
      std::uint32_t* out = row(p.y + y) + p.x;
      for (int x = 0; x < p.w; ++x) out[x] = palette_[in[x * Canvas::width / p.w] & 15];
    }
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  int w_ = 0;
  int h_ = 0;
  Layout layout_;
  std::array<std::uint32_t, 16> palette_{};
  ShownCanvas shown_;
};

// A renderer that calls itself a GPU renderer but draws on the processor: Mesa's
// llvmpipe and softpipe and their like, which SDL picks on a virtual X server.
bool draws_on_processor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::string_view(info.name) == "software") return true;
  if (!std::string_view(info.name).starts_with("opengl")) return false;
  // SDL's OpenGL renderers leave their context current, so GL can name its renderer.
  const auto get_string = reinterpret_cast<decltype(&glGetString)>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
  if (name == nullptr) return false;
  const std::string_view gl_renderer(reinterpret_cast<const char*>(name));
  for (const std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader"}) {
    if (gl_renderer.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

// Whether the machine may have a GPU that OpenGL could use. On Linux every GPU driver
// has a node under /dev/dri; without one, every OpenGL renderer draws on the processor
// and there is no need to load one to find out.
bool may_have_gpu() {
#if defined(__linux__)
  struct stat st {};
  return stat("/dev/dri", &st) == 0;
#else
  return true;
#endif
}

bool user_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// With no display SDL quietly falls back to drivers that show nothing; unless the user
// asked for a driver by name, that means there is no screen to show the show on.
bool is_invisible_driver(std::string_view name) {
  return !user_set("SDL_VIDEODRIVER") && (name == "offscreen" || name == "dummy");
}

// Drivers whose windows have pixels of their own, in device pixels.
bool has_own_pixels(std::string_view driver) { return driver == "x11" || driver == "offscreen" || driver == "dummy"; }

// Drivers whose event wait sleeps until an event or the timeout. On the others SDL's
// wait wakes every millisecond to look for events (SDL 2.26: the offscreen and dummy
// drivers, KMSDRM, none of which has windows to close).
bool sleeps_in_event_wait(std::string_view driver) {
  return driver == "x11" || driver == "wayland" || driver == "windows" || driver == "cocoa";
}

// The window as the X server knows it, where it is an X11 window.
struct X11Window {
#if defined(SDL_VIDEO_DRIVER_X11)
  ::Display* display = nullptr;
  ::Window window = 0;
#endif
  bool ok() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    return display != nullptr;
#else
    return false;
#endif
  }
};

X11Window x11_window([[maybe_unused]] SDL_Window* window) {
  X11Window x;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    x.display = info.info.x11.display;
    x.window = info.info.x11.window;
  }
#endif
  return x;
}

// The socket of the X connection, or -1. A wait on X11 sleeps on it directly: SDL 2.26's
// own event wait does sleep there, but every event that arrives during it makes SDL send
// a wake-up message to the window over a second connection, and when the event is the
// close request that message can reach the server after the window is gone, and the X
// error ends the program with status 1 instead of 130.
int x11_socket([[maybe_unused]] const X11Window& x) {
#if defined(ORBIFLUX_X11_WAIT)
  if (x.ok()) return ConnectionNumber(x.display);
#endif
  return -1;
}

// Whether SDL_VIDEODRIVER, where set, lists this driver among its comma-separated names.
bool driver_allowed(std::string_view driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr || *asked == '\0') return true;
  bool named = false;
  for_each_driver(asked, [&](std::string_view name) { named = named || name == driver; });
  return named;
}

// Whether SDL tries its X11 driver before its Wayland driver: in its own order, or in
// the order SDL_VIDEODRIVER names them.
bool x11_tried_before_wayland() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr || *asked == '\0') return true;
  bool x11 = false;
  bool wayland_first = false;
  for_each_driver(asked, [&](std::string_view name) {
    x11 = x11 || name == "x11";
    wayland_first = wayland_first || (name == "wayland" && !x11);
  });
  return x11 && !wayland_first;
}

// Whether SDL will try its X11 driver: DISPLAY names a server, and SDL_VIDEODRIVER
// allows it.
bool x11_will_be_tried() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0' && driver_allowed("x11");
}

// How long a display server may keep the show waiting, at start-up for its answer to
// the connection and later within any wait, before the show gives up on it. A working
// one answers in a millisecond; five seconds of silence is a server (or, on X11, a
// window manager) that was stopped or hangs.
constexpr std::chrono::seconds kAnswerLimit{5};

// The one line for a display that stopped answering.
std::string silent_display_line(std::string_view display) {
  return "orbiflux: " + std::string(display) + " stopped answering (nothing from it for " +
         std::to_string(kAnswerLimit.count()) + " s): its server or window manager is stopped or hung";
}

std::string x11_display_name() {
  const char* name = std::getenv("DISPLAY");
  return std::string("the X display ") + (name != nullptr ? name : "");
}

constexpr int kMarginPx = 64;  // room left on the desktop for panels and the title bar

// A long sleep may end late: Linux lets a poll run over by up to 0.1 % of its length,
// SDL's event wait counts whole milliseconds, and a processor that has been idle for a
// while takes its time to wake (on a virtual machine here a 10 ms sleep ended 40 to 100 µs
// late, a 0.2 ms one 20 µs). So the long sleep stops this long before the deadline, and a
// short plain sleep ends the wait.
Clock::duration final_stretch(Clock::duration left, bool whole_ms) {
  return left / 500 + (whole_ms ? Clock::duration(std::chrono::milliseconds(2)) : std::chrono::microseconds(200));
}

#if defined(ORBIFLUX_WAYLAND)
// The window as the compositor knows it, where it is a Wayland window.
struct WaylandWindow {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
};

WaylandWindow wayland_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) return {};
  return {info.info.wl.display, info.info.wl.surface};
}

// On Wayland without a GPU: the show's own shared-memory buffers over the window
// (device/window/wayland_presenter.h), at the window's device pixels.
class WaylandShmPresenter final : public Presenter {
 public:
  WaylandShmPresenter(SDL_Window* window, const WaylandWindow& wl) : window_(window), shm_(wl.display, wl.surface) {}
  bool ok() const { return shm_.ok(); }

  void present(const Canvas& canvas) override {
    int w = 0;
    int h = 0;
    int dw = 0;
    int dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);  // on Wayland, the window's device pixels
    const wayland::SurfaceSize size = wayland::surface_size(w, h, dw, dh);
    const Layout l = fit(size.width, size.height);
    const Placement at{l.scale, l.picture.x, l.picture.y, l.picture.w, l.picture.h};
    if (!shm_.present(canvas, changes_.update(canvas), {dw, dh, size, at})) {
      quit_at_once("orbiflux: " + shm_.error(), 1);
    }
    if (shm_.unanswered(kAnswerLimit)) {
      quit_at_once(silent_display_line("the Wayland display " + wayland::display_name()), 1);
    }
  }
  void window_changed() override { shm_.repaint_all(); }
  bool behind() override { return shm_.behind(); }

 private:
  SDL_Window* window_;
  wayland::ShmPresenter shm_;
  ChangeTracker changes_;
};
#endif

class SdlDisplay final : public Display {
 public:
  GraphResult open() override;
  bool delay(const Canvas& canvas, int ms) override;
  void close() override;

 private:
  GraphResult start();  // ok, or why the display cannot be used
  void release();  // what start made, in reverse
  WindowPtr create_window() const;
  bool choose_presenter(std::string_view driver);
  bool handle(const SDL_Event& event);  // false: the viewer asked to close the window
  bool handle_pending();                // the same, for every event waiting
  bool sleep_for_events(Clock::time_point until);
  void present() {
    if (on_view_ != nullptr) presenter_->present(*on_view_);
  }
  bool fullscreen() const;  // as last asked for
  void set_fullscreen(bool on);
  void toggle_fullscreen();

  std::unique_ptr<StallWatchdog> watchdog_;  // while open
#if defined(ORBIFLUX_WAYLAND)
  std::unique_ptr<FileSizeGuard> file_size_guard_;  // while open
#endif
  std::unique_ptr<VideoSubsystem> video_;
  std::unique_ptr<FineTimerSlack> slack_;
  WindowPtr window_;
  std::unique_ptr<Presenter> presenter_;
  const Canvas* on_view_ = nullptr;  // the canvas of the wait in progress
  X11Window x11_;
  int x11_socket_ = -1;
  bool without_wayland_ = false;            // SDL's Wayland driver cannot start here
  struct wl_display* wayland_ = nullptr;    // the compositor's connection, on Wayland
  bool event_wait_sleeps_ = false;
  bool fullscreen_asked_ = false;  // on X11, what the window manager was last asked for
};

// Hidden at first: choosing how to present may recreate the window.
WindowPtr SdlDisplay::create_window() const {
  // The largest whole multiple of 640 x 480 that fits on the desktop keeps pixels square.
  int scale = 1;
  SDL_Rect usable{};
  const bool have_usable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (have_usable) {
    scale = std::max(1, std::min((usable.w - kMarginPx) / Canvas::width, (usable.h - kMarginPx) / Canvas::height));
  }
  const int w = Canvas::width * scale;
  const int h = Canvas::height * scale;
  const int x = have_usable ? usable.x + (usable.w - w) / 2 : SDL_WINDOWPOS_CENTERED;
  const int y = have_usable ? usable.y + (usable.h - h) / 2 : SDL_WINDOWPOS_CENTERED;
  WindowPtr window(
      SDL_CreateWindow("Orbiflux", x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  if (window) SDL_SetWindowMinimumSize(window.get(), Canvas::width, Canvas::height);
  return window;
}

// A GPU renderer where there is a GPU; the window's own pixels where the only renderers
// would draw on the processor anyway. A renderer named in SDL_RENDER_DRIVER is used as is.
bool SdlDisplay::choose_presenter(std::string_view driver) {
  const bool renderer_named = user_set("SDL_RENDER_DRIVER");
  if (!renderer_named && (driver == "x11" || driver == "wayland") && may_have_gpu()) {
    RendererPtr renderer(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
    if (renderer && !draws_on_processor(renderer.get())) {
      auto p = std::make_unique<TexturePresenter>(std::move(renderer));
      if (!p->ok()) return false;
      presenter_ = std::move(p);
      return true;
    }
    // Start again on a plain window: the renderer may have remade it for OpenGL.
    renderer.reset();
    window_ = create_window();
    if (!window_) return false;
  }
#if defined(ORBIFLUX_WAYLAND)
  if (!renderer_named && driver == "wayland") {
    if (const WaylandWindow wl = wayland_window(window_.get()); wl.display != nullptr) {
      auto p = std::make_unique<WaylandShmPresenter>(window_.get(), wl);
      if (p->ok()) {
        presenter_ = std::move(p);
        return true;
      }
    }
  }
#endif
  if (!renderer_named && has_own_pixels(driver)) {
    // Through the display's own framebuffer, not SDL's emulation of one on a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    auto p = std::make_unique<SurfacePresenter>(window_.get());
    if (p->ok()) {
      presenter_ = std::move(p);
      return true;
    }
  }
  RendererPtr renderer(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer) return false;
  auto p = std::make_unique<TexturePresenter>(std::move(renderer));
  if (!p->ok()) return false;
  presenter_ = std::move(p);
  return true;
}

// An X server that does not answer is no display for the show: SDL's own connection
// would wait for it for ever. From the connection on, a server that stops answering
// ends the show (the watchdog), as does one that goes away (x11_errors.h).
GraphResult SdlDisplay::open() {
  const bool x11 = x11_will_be_tried();
  [[maybe_unused]] bool x11_answers = false;
#if defined(ORBIFLUX_X11)
  if (x11) {
    x11::handle_errors();
    const x11::ServerState state = x11::probe_server(kAnswerLimit);
    if (state == x11::ServerState::silent) return GraphResult::not_detected;
    x11_answers = state == x11::ServerState::answers;
  }
#endif
#if defined(ORBIFLUX_WAYLAND)
  // SDL 2.26's Wayland driver crashes on a compositor without an input seat and waits
  // for ever on one that does not answer: such a compositor is no display for the show.
  // Where an X server that answers comes first, SDL never gets to Wayland.
  if (driver_allowed("wayland") && !(x11_answers && x11_tried_before_wayland())) {
    const wayland::Compositor c = wayland::probe_compositor(kAnswerLimit);
    without_wayland_ = c == wayland::Compositor::seatless || c == wayland::Compositor::silent;
  }
  file_size_guard_ = std::make_unique<FileSizeGuard>();
#endif
  watchdog_ = std::make_unique<StallWatchdog>(silent_display_line(x11 ? x11_display_name() : "the display"),
                                              kAnswerLimit);
  GraphResult code = GraphResult::ok;
  {
    const StallWatchdog::Armed armed(*watchdog_, Clock::now());
    code = start();
  }
  if (code != GraphResult::ok) close();
  return code;
}

GraphResult SdlDisplay::start() {
  video_ = std::make_unique<VideoSubsystem>(without_wayland_);
  const char* name = video_->ok() ? SDL_GetCurrentVideoDriver() : nullptr;
  if (name == nullptr || is_invisible_driver(name)) return GraphResult::not_detected;
  const std::string_view driver(name);
  if (driver != "x11") watchdog_->describe(silent_display_line("the " + std::string(driver) + " display"));
#if defined(ORBIFLUX_WAYLAND)
  if (driver == "wayland") watchdog_->describe(silent_display_line("the Wayland display " + wayland::display_name()));
#endif
  window_ = create_window();
  if (!window_) return GraphResult::invalid_mode;
  if (!choose_presenter(driver)) return GraphResult::no_memory;
  x11_ = x11_window(window_.get());
#if defined(ORBIFLUX_X11)
  if (x11_.ok()) {
    x11::watch_window(x11_.window);
    x11::keep_compositing(x11_.display, x11_.window);
  }
#endif
  x11_socket_ = x11_socket(x11_);
#if defined(ORBIFLUX_WAYLAND)
  wayland_ = wayland_window(window_.get()).display;
#endif
  event_wait_sleeps_ = sleeps_in_event_wait(driver);
  fullscreen_asked_ = false;
  slack_ = std::make_unique<FineTimerSlack>();
  SDL_ShowWindow(window_.get());
  on_view_ = nullptr;
  presenter_->present(Canvas{});
  return GraphResult::ok;
}

void SdlDisplay::release() {
  on_view_ = nullptr;
  presenter_.reset();
  window_.reset();
  x11_ = X11Window{};
  x11_socket_ = -1;
  wayland_ = nullptr;
  slack_.reset();
  video_.reset();
}

void SdlDisplay::close() {
  {
    std::optional<StallWatchdog::Armed> armed;
    if (watchdog_) armed.emplace(*watchdog_, Clock::now());
    release();
  }
  watchdog_.reset();
#if defined(ORBIFLUX_WAYLAND)
  file_size_guard_.reset();
#endif
}

bool SdlDisplay::fullscreen() const {
#if defined(ORBIFLUX_X11)
  if (x11_.ok()) return fullscreen_asked_;
#endif
  return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// On X11 the request goes to the window manager directly and is not waited for: SDL
// 2.26 waits up to 100 ms for the window manager to resize the window, every time, when
// going fullscreen, when leaving it and when a fullscreen window is closed; and without
// a window manager nothing ever answers. The answer, a resize, is handled like any other.
void SdlDisplay::set_fullscreen(bool on) {
#if defined(ORBIFLUX_X11)
  if (x11_.ok()) {
    fullscreen_asked_ = on;
    x11::request_fullscreen(x11_.display, x11_.window, on);
    return;
  }
#endif
  SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlDisplay::toggle_fullscreen() {
  const bool on = !fullscreen();
  set_fullscreen(on);
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  present();
}

bool SdlDisplay::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
#if defined(ORBIFLUX_WAYLAND)
      // SDL makes a quit of a lost compositor: that is a lost display, not a close.
      if (wayland_ != nullptr && wayland::failed(wayland_)) quit_at_once(wayland::lost_line(wayland_), 1);
#endif
      return false;
    case SDL_KEYDOWN: {
      // Window chores only: no key reaches the show.
      const SDL_Keysym k = event.key.keysym;
      const bool alt_enter = (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0;
      if ((k.sym == SDLK_F11 || alt_enter) && event.key.repeat == 0) toggle_fullscreen();
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return false;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          presenter_->window_changed();
          present();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      presenter_->device_reset();
      present();
      break;
    default:
      break;
  }
  return true;
}

bool SdlDisplay::handle_pending() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (!handle(event)) return false;
  }
#if defined(ORBIFLUX_X11)
  // A window destroyed from outside is closed as surely as one closed by its button.
  return !x11::window_destroyed();
#else
  return true;
#endif
}

// Sleeps until an event comes or until the given time, whichever is first, and handles
// what came. False if the viewer asked to close the window.
bool SdlDisplay::sleep_for_events(Clock::time_point until) {
#if defined(ORBIFLUX_X11_WAIT)
  if (x11_socket_ >= 0) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
    if (ns <= 0) return true;
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd x{x11_socket_, POLLIN, 0};
    // Nothing arrived (0): the events were all handled before the sleep.
    return ppoll(&x, 1, &timeout, nullptr) == 0 || handle_pending();
  }
#endif
#if defined(ORBIFLUX_WAYLAND)
  if (wayland_ != nullptr) {
    // A present owed for want of a buffer is made as soon as one is back, however its
    // release was read. Then the sleep, on the compositor's connection itself, to the
    // nanosecond (wayland_wait.h).
    if (presenter_->behind()) present();
    switch (wayland::sleep_on(wayland_, until)) {
      case wayland::Woken::by_deadline:
      case wayland::Woken::by_other: return true;
      case wayland::Woken::by_events: return handle_pending();
      case wayland::Woken::lost: quit_at_once(wayland::lost_line(wayland_), 1);
    }
  }
#endif
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(until - Clock::now()).count();
  SDL_Event event;
  if (ms >= 1 && SDL_WaitEventTimeout(&event, static_cast<int>(ms)) != 0 && !handle(event)) return false;
  return handle_pending();
}

bool SdlDisplay::delay(const Canvas& canvas, int ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  const StallWatchdog::Armed armed(*watchdog_, deadline);
  on_view_ = &canvas;
  present();
  if (!handle_pending()) return false;
  for (;;) {
    const Clock::duration left = deadline - Clock::now();
    const bool own_wait = x11_socket_ >= 0 || wayland_ != nullptr;  // on the display's connection itself
    const Clock::duration stretch = final_stretch(left, !own_wait && event_wait_sleeps_);
    if (left <= stretch) {
      std::this_thread::sleep_until(deadline);
      return true;
    }
    if (!own_wait && !event_wait_sleeps_) {
      // SDL's event wait would wake every millisecond here, but these drivers have no
      // windows to close either: the wait just sleeps, and events wait for the next one.
      std::this_thread::sleep_until(deadline - stretch);
    } else if (!sleep_for_events(deadline - stretch)) {
      return false;
    }
  }
}

}  // namespace

std::unique_ptr<Display> make_platform_display() { return std::make_unique<SdlDisplay>(); }

}  // namespace device
