// The show in a desktop window, through SDL2: the display opens the window, waits and
// closes it; the files beside it present, sleep and read the window's events.
//
// Pacing is the show's whole point, so a wait is built to keep its length to the
// millisecond and to cost next to nothing: the picture is put on view at once, the time
// left is spent asleep waiting for window events (so a close request still ends the show
// at once), and the last stretch is slept to the deadline. Nothing waits for the
// display's refresh: a refresh-locked present can take 16.7 ms at 60 Hz, longer than the
// show's shortest waits. A compositing desktop still shows every frame without tearing.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "answer_limit.h"
#include "change_tracker.h"
#include "display.h"
#include "drivers.h"
#include "event_sleep.h"
#include "events.h"
#include "fullscreen.h"
#include "presenter.h"
#include "sdl.h"
#include "sdl_wayland.h"
#include "sdl_window.h"
#include "sdl_x11.h"
#include "stall_watchdog.h"
#include "timer_slack.h"
#include "video.h"

#if defined(ORBIFLUX_X11)
#include "x11_errors.h"
#include "x11_probe.h"
#include "x11_requests.h"
#endif
#if defined(ORBIFLUX_WAYLAND)
#include "file_size_guard.h"
#include "quit_at_once.h"
#include "wayland_probe.h"
#include "wayland_wait.h"
#endif

namespace device::window {
namespace {

using Clock = std::chrono::steady_clock;

std::string x11_display_name() {
  const char* name = std::getenv("DISPLAY");
  return std::string("the X display ") + (name != nullptr ? name : "");
}

// The display SDL started on, as the line for a silent one names it.
std::string display_called(std::string_view driver) {
  if (driver == "x11") return x11_display_name();
#if defined(ORBIFLUX_WAYLAND)
  if (driver == "wayland") return "the Wayland display " + wayland::display_name();
#endif
  return "the " + std::string(driver) + " display";
}

class SdlDisplay final : public Display {
 public:
  GraphResult open() override;
  bool delay(const Canvas& canvas, int ms) override;
  void close() override;

 private:
  GraphResult start();    // ok, or why the display cannot be used
  void release();         // what start made, in reverse
  bool handle_pending();  // false: the viewer closed the window
  void present();

  std::unique_ptr<StallWatchdog> watchdog_;  // while open
#if defined(ORBIFLUX_WAYLAND)
  std::unique_ptr<FileSizeGuard> file_size_guard_;  // while open
#endif
  bool without_wayland_ = false;  // SDL's Wayland driver cannot start here
  std::unique_ptr<VideoSubsystem> video_;
  std::unique_ptr<FineTimerSlack> slack_;
  WindowPtr window_;
  std::unique_ptr<Presenter> presenter_;
  ChangeTracker changes_;            // since the last present
  const Canvas* on_view_ = nullptr;  // the canvas of the wait in progress
  X11Window x11_;
  WaylandWindow wayland_;
  std::optional<Fullscreen> fullscreen_;
  std::optional<EventSleep> sleep_;
};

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
  without_wayland_ = false;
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
  const char* name = video_->driver();
  if (name == nullptr || is_invisible_driver(name)) return GraphResult::not_detected;
  const std::string_view driver(name);
  if (driver != "x11") watchdog_->describe(silent_display_line(display_called(driver)));
  window_ = create_window();
  if (!window_) return GraphResult::invalid_mode;
  presenter_ = choose_presenter(window_, driver);
  if (!presenter_) return GraphResult::no_memory;
  x11_ = x11_window_of(window_.get());
  wayland_ = wayland_window_of(window_.get());
#if defined(ORBIFLUX_X11)
  if (x11_.ok()) {
    x11::watch_window(x11_.window);
    x11::keep_compositing(x11_.display, x11_.window);
  }
#endif
  fullscreen_.emplace(window_.get(), x11_);
  sleep_.emplace(x11_, wayland_, driver);
  slack_ = std::make_unique<FineTimerSlack>();
  SDL_ShowWindow(window_.get());
  on_view_ = nullptr;
  changes_.forget();
  const Canvas black;
  presenter_->present(black, changes_.update(black));
  return GraphResult::ok;
}

void SdlDisplay::release() {
  on_view_ = nullptr;
  sleep_.reset();
  fullscreen_.reset();
  presenter_.reset();
  window_.reset();
  x11_ = X11Window{};
  wayland_ = WaylandWindow{};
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

void SdlDisplay::present() {
  if (on_view_ != nullptr) presenter_->present(*on_view_, changes_.update(*on_view_));
}

bool SdlDisplay::handle_pending() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (meaning_of(event)) {
      case EventMeaning::close:
#if defined(ORBIFLUX_WAYLAND)
        // SDL makes a quit of a lost compositor: that is a lost display, not a close.
        if (wayland_.ok() && wayland::failed(wayland_.display)) quit_at_once(wayland::lost_line(wayland_.display), 1);
#endif
        return false;
      case EventMeaning::toggle_fullscreen:
        fullscreen_->toggle();
        presenter_->window_changed();
        present();
        break;
      case EventMeaning::repaint:
        presenter_->window_changed();
        present();
        break;
      case EventMeaning::device_reset:
        presenter_->device_reset();
        present();
        break;
      case EventMeaning::none: break;
    }
  }
#if defined(ORBIFLUX_X11)
  // A window destroyed from outside is closed as surely as one closed by its button.
  return !x11::window_destroyed();
#else
  return true;
#endif
}

bool SdlDisplay::delay(const Canvas& canvas, int ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  const StallWatchdog::Armed armed(*watchdog_, deadline);
  on_view_ = &canvas;
  present();
  if (!handle_pending()) return false;
  for (;;) {
    const Clock::duration left = deadline - Clock::now();
    const Clock::duration stretch = sleep_->final_stretch(left);
    if (left <= stretch) {
      std::this_thread::sleep_until(deadline);
      return true;
    }
    // A present owed for want of a buffer is made as soon as one is back.
    if (presenter_->behind()) present();
    if (sleep_->sleep_until(deadline - stretch) && !handle_pending()) return false;
  }
}

}  // namespace
}  // namespace device::window

namespace device {

std::unique_ptr<Display> make_platform_display() { return std::make_unique<window::SdlDisplay>(); }

}  // namespace device
