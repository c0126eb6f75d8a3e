#pragma once
// The picture on Wayland where there is no GPU: SDL 2.26's Wayland windows have no pixels
// of their own, and its renderers there all draw through OpenGL, which without a GPU is
// emulated on the processor at milliseconds a frame and hands the compositor the whole
// window every time. Here the picture goes instead into shared-memory buffers of a
// surface of the show's own, a sub-surface laid over the window's: only what changed is
// drawn into them, and only that is reported to the compositor, which then composites
// only that. The window's own surface holds a black buffer that is never drawn in (it
// maps the window and takes the input); it is committed only when it changes, so SDL's
// own per-frame damage of it, made for OpenGL, never reaches the compositor.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/canvas.h"
#include "device/change_tracker.h"
#include "device/window/chunk_mask.h"
#include "device/picture/layout.h"
#include "device/picture/overlay.h"
#include "device/picture/pixel_blocks.h"
#include "device/window/wayland/shm_buffer.h"

struct wl_callback;
struct wl_callback_listener;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_registry_listener;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;

namespace device::window::wayland {

// The show's surface in buffer pixels, and how many of them make a logical pixel each way.
struct SurfaceSize {
  int width = 0;
  int height = 0;
  int scale = 1;

  friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

// The surface over a window of w x h logical pixels whose own surface has dw x dh device
// pixels: those device pixels, where they are a whole multiple of the logical ones (an
// output scale of 1, 2, ...); else (a fractional scale, which SDL meets with a viewport)
// the logical pixels, which the compositor enlarges.
SurfaceSize surface_size(int w, int h, int dw, int dh);

struct Geometry {
  int window_w_px = 0;  // the window's own surface, in device pixels
  int window_h_px = 0;
  SurfaceSize surface;  // the show's surface over it
  picture::Placement picture;    // where the picture lies on the show's surface
};

class ShmPresenter {
 public:
  // Binds what it needs on the connection, on an event queue of its own, so that
  // whoever dispatches the default queue never sees its events. window is the window's
  // own surface. ok() says whether the compositor has all it needs.
  ShmPresenter(wl_display* display, wl_surface* window);
  ~ShmPresenter();
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;
  bool ok() const { return shm_ != nullptr && subcompositor_ != nullptr && compositor_ != nullptr; }

  // Brings the show's surface up to date: changed is what the canvas changed since the
  // previous call. Never waits for the compositor: while it holds every buffer, the
  // present is owed (behind()). Nothing is sent when nothing changed. False, with
  // error(), if the buffers for this geometry cannot be made.
  bool present(const Canvas& canvas, std::span<const Span> changed, const Geometry& geometry);

  // The next present draws and reports everything, and commits the window's own surface
  // too (it was configured anew, or asked for a commit).
  void repaint_all() { repaint_all_ = true; }

  // From the next present on, the overlay over the picture, in the show's surface's
  // pixels (nullptr: none); see Presenter::set_overlay.
  void set_overlay(const picture::Overlay* overlay) {
    overlay_ = overlay;
    overlay_unreported_ = true;
  }

  // Takes in what the compositor has sent to this presenter's queue; true if a present
  // is owed and a buffer is free for it now.
  bool behind();

  const std::string& error() const { return error_; }

  // Whether the compositor has stopped answering: a present has been owed for longer
  // than limit, and a ping sent meanwhile has had no answer for that long. (A compositor
  // may keep the buffers of a window it does not show, but it answers a ping.)
  bool unanswered(std::chrono::steady_clock::duration limit);

 private:
  struct Slot {
    std::unique_ptr<ShmBuffer> buffer;
    ChunkMask missed;      // changed since this buffer was last drawn
    bool whole = true;     // to be drawn all over
    bool black = true;     // as made: black all over
    std::uint64_t drawn = 0;
    picture::Rect overlaid;  // where it holds an overlay (w 0: none)
  };
  static constexpr std::size_t kMaxBuffers = 3;
  // More changed rectangles than this in one commit are reported as their bounding box.
  static constexpr std::size_t kMaxDamageBoxes = 48;

  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version);
  static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);
  static const wl_registry_listener kRegistryListener;
  static void on_ping_answer(void* data, wl_callback* callback, std::uint32_t time);
  static const wl_callback_listener kPingListener;

  bool take_geometry(const Geometry& geometry);
  Slot* free_slot();
  void draw(Slot& slot, const Canvas& canvas) const;
  void report_damage();
  static void damage(wl_surface* surface, const picture::Rect& r);

  wl_display* display_;
  wl_surface* window_;
  wl_event_queue* queue_ = nullptr;
  wl_display* wrapper_ = nullptr;  // the display, its new objects on queue_
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;

  picture::Palette32 palette_ = picture::xrgb_palette();
  Geometry geometry_;
  bool have_geometry_ = false;
  std::unique_ptr<ShmBuffer> backing_;  // the window's own surface's black buffer
  std::vector<Slot> slots_;
  ChunkMask unreported_;       // changed since the last commit
  bool report_all_ = true;     // the whole surface to be reported at the next commit
  bool repaint_all_ = true;
  bool commit_window_ = false;
  bool behind_ = false;
  std::chrono::steady_clock::time_point behind_since_;
  wl_callback* ping_ = nullptr;  // sent, not yet answered
  std::chrono::steady_clock::time_point ping_sent_;
  std::uint64_t commits_ = 0;
  const picture::Overlay* overlay_ = nullptr;
  bool overlay_unreported_ = false;  // set, moved, redrawn or taken away since the last commit
  picture::Rect reported_overlay_;    // where the last commit had it
  std::string error_;
};

}  // namespace device::window::wayland
