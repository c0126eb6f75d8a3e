// The show in a desktop window, through SDL2: the display opens the window, waits and
// closes it, and under the player shows a picture, waits for the viewer and shows the
// player's status; the files beside it present, sleep, read the window's events and the
// player's keys, draw the timeline and write screenshots.
//
// Pacing is the show's whole point, so a wait is built to keep its length to the
// millisecond and to cost next to nothing: the picture is put on view at once, the time
// left is spent asleep waiting for window events (so a close request still ends the show
// at once), and the last stretch is slept to the deadline. Nothing waits for the
// display's refresh: a refresh-locked present can take 16.7 ms at 60 Hz, longer than the
// show's shortest waits. A compositing desktop still shows every frame without tearing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

// The device's side: what a display is and does.
#include "device/change_tracker.h"
#include "device/console.h"
#include "device/display.h"
#include "device/viewer_display.h"
// The window's own parts: SDL, the window and how it presents, sleeps, reads its events
// and keeps its time, and what it found where it looked.
#include "device/window/display_findings.h"
#include "device/window/drivers.h"
#include "device/window/event_sleep.h"
#include "device/window/events.h"
#include "device/window/fullscreen.h"
#include "device/window/player_input.h"
#include "device/window/presenter.h"
#include "device/window/quiet_stderr.h"
#include "device/window/sdl.h"
#include "device/window/sdl_window.h"
#include "device/window/stall_watchdog.h"
#include "device/window/timing.h"
#include "device/window/video.h"
// Each platform through its one header.
#include "device/window/wayland/wayland.h"
#include "device/window/x11/x11.h"
// What is drawn, for any backend: where the picture goes, the player's view.
#include "device/picture/layout.h"
#include "player/view/player_view.h"
#include "player/view/screenshot.h"

namespace device::window {
namespace {

using Clock = std::chrono::steady_clock;
using player::view::PlayerView;

std::string x11_display_name() {
  const char* name = std::getenv("DISPLAY");
  return std::string("the X display ") + (name != nullptr ? name : "");
}

// The display SDL started on, as the line for a silent one names it.
std::string display_called(std::string_view driver) {
  if (driver == "x11") return x11_display_name();
#if ORBIFLUX_WAYLAND
  if (driver == "wayland") return "the Wayland display " + wayland::display_name();
#endif
  return "the " + std::string(driver) + " display";
}

#if ORBIFLUX_X11
Answer answer_of(x11::ServerState state) {
  switch (state) {
    case x11::ServerState::answers: return Answer::answered;
    case x11::ServerState::absent: return Answer::nothing;
    case x11::ServerState::refuses: return Answer::refused;
    case x11::ServerState::silent: return Answer::silent;
  }
  return Answer::nothing;
}
#endif
#if ORBIFLUX_WAYLAND
Answer answer_of(wayland::Compositor compositor) {
  switch (compositor) {
    case wayland::Compositor::usable: return Answer::answered;
    case wayland::Compositor::absent: return Answer::nothing;
    case wayland::Compositor::seatless: return Answer::no_seat;
    case wayland::Compositor::silent: return Answer::silent;
  }
  return Answer::nothing;
}
#endif

class SdlDisplay final : public ViewerDisplay {
 public:
  // shown: the window comes on view as it opens; a look at the display keeps it hidden.
  explicit SdlDisplay(bool shown = true) : shown_(shown) {}
  GraphResult open() override;
  bool delay(const Canvas& canvas, int ms) override;
  void close() override;
  void continue_at(std::int64_t show_ms) override { next_show_ms_ = show_ms; }

  // Under the player.
  void show(const Canvas& canvas) override;
  Command wait(Clock::time_point until) override;
  void set_status(const PlayerStatus& status) override;

  // What the last open found where it looked.
  const Findings& findings() const { return found_; }

 private:
  GraphResult start();    // ok, or why the display cannot be used
  void release();         // what start made, in reverse
  bool handle_pending();  // false: the viewer closed the window
  void present();
  void steer(const SDL_Event& event);  // an event that may be the player's
  PlayerView& player();                // from the player's first call on
  void fit_player_view();
  void take_screenshot();

  const bool shown_;
  Findings found_;
  std::unique_ptr<StallWatchdog> watchdog_;  // while open
#if ORBIFLUX_WAYLAND
  std::unique_ptr<wayland::FileSizeGuard> file_size_guard_;  // while open
#endif
  bool without_wayland_ = false;  // SDL's Wayland driver cannot start here
  std::unique_ptr<VideoSubsystem> video_;
  std::unique_ptr<FineTimerSlack> slack_;
  WindowPtr window_;
  std::unique_ptr<Presenter> presenter_;
  ChangeTracker changes_;            // since the last present
  const Canvas* on_view_ = nullptr;  // the canvas of the wait in progress
  x11::Handles x11_;
  wayland::Handles wayland_;
  std::optional<Fullscreen> fullscreen_;
  std::optional<EventSleep> sleep_;
  std::optional<PlayerView> player_;  // once the player steers the show

  // Without the player, the show time for a screenshot's name: the wait in progress
  // began at show time wait_ms_ when wall time was wait_began_, for wait_length_ms_.
  std::int64_t next_show_ms_ = 0;
  std::int64_t wait_ms_ = 0;
  int wait_length_ms_ = 0;
  Clock::time_point wait_began_;
};

// An X server that does not answer is no display for the show: SDL's own connection
// would wait for it for ever. From the connection on, a server that stops answering
// ends the show (the watchdog), as does one that goes away (x11_errors.h).
GraphResult SdlDisplay::open() {
  found_ = Findings{};
  const bool x11 = x11_will_be_tried();
  [[maybe_unused]] bool x11_answers = false;
  // The probe's connection, held until SDL has made its own (see x11_probe.h).
  [[maybe_unused]] std::shared_ptr<void> x11_probe_connection;
#if ORBIFLUX_X11
  if (x11) {
    x11::handle_errors();
    x11::Probe probe = x11::probe_server(kAnswerLimit);
    found_.x11 = answer_of(probe.state);
    found_.x11_reason = probe.reason;
    if (probe.state == x11::ServerState::silent) return GraphResult::not_detected;
    x11_answers = probe.state == x11::ServerState::answers;
    x11_probe_connection = std::move(probe.connection);
  }
#endif
  without_wayland_ = false;
#if ORBIFLUX_WAYLAND
  // SDL 2.26's Wayland driver crashes on a compositor without an input seat and waits
  // for ever on one that does not answer: such a compositor is no display for the show.
  // Where an X server that answers comes first, SDL never gets to Wayland.
  if (driver_allowed("wayland") && !(x11_answers && x11_tried_before_wayland())) {
    const QuietStderr quiet;  // libwayland says why it cannot connect: the show says it itself
    const wayland::Compositor c = wayland::probe_compositor(kAnswerLimit);
    found_.wayland = answer_of(c);
    without_wayland_ = c == wayland::Compositor::seatless || c == wayland::Compositor::silent;
  }
  file_size_guard_ = std::make_unique<wayland::FileSizeGuard>();
#endif
  watchdog_ = std::make_unique<StallWatchdog>(silent_display_line(x11 ? x11_display_name() : "the display"),
                                              kAnswerLimit);
  GraphResult code = GraphResult::ok;
  {
    const StallWatchdog::Armed armed(*watchdog_, Clock::now());
    code = start();
  }
  found_.opened = code == GraphResult::ok;
  if (code != GraphResult::ok) close();
  return code;
}

GraphResult SdlDisplay::start() {
  {
    // SDL connects to the display again, and a display that turns it down is told on
    // standard error by its library, as for the probes: after a failed start-up the
    // console holds the show's own texts alone.
    const QuietStderr quiet;
    video_ = std::make_unique<VideoSubsystem>(without_wayland_);
  }
  const char* name = video_->driver();
  found_.driver = name != nullptr ? name : "";
  if (name == nullptr) found_.sdl_error = SDL_GetError();
  if (name == nullptr || is_invisible_driver(name)) return GraphResult::not_detected;
  const std::string_view driver(name);
  if (driver != "x11") watchdog_->describe(silent_display_line(display_called(driver)));
  window_ = create_window();
  if (!window_) {
    found_.sdl_error = SDL_GetError();
    return GraphResult::invalid_mode;
  }
  presenter_ = choose_presenter(window_, driver);
  if (!presenter_) {
    found_.sdl_error = SDL_GetError();
    return GraphResult::no_memory;
  }
  x11_ = x11::handles_of(window_.get());
  wayland_ = wayland::handles_of(window_.get());
#if ORBIFLUX_X11
  if (x11_.ok()) {
    x11::watch_window(x11_.window);
    x11::keep_compositing(x11_.display, x11_.window);
  }
#endif
  fullscreen_.emplace(window_.get(), x11_);
  // The viewer's --fullscreen: on view in fullscreen from the start, as after F11.
  if (shown_ && chosen_window().fullscreen) fullscreen_->open_in();
  sleep_.emplace(x11_, wayland_, driver);
  slack_ = std::make_unique<FineTimerSlack>();
  if (shown_) SDL_ShowWindow(window_.get());
  on_view_ = nullptr;
  next_show_ms_ = 0;
  changes_.forget();
  const Canvas black;
  presenter_->present(black, changes_.update(black));
  return GraphResult::ok;
}

void SdlDisplay::release() {
  on_view_ = nullptr;
  player_.reset();
  sleep_.reset();
  fullscreen_.reset();
  presenter_.reset();
#if ORBIFLUX_X11
  if (x11_.ok() && x11::window_destroyed()) x11::release_destroyed(x11_.display, x11_.window);
#endif
  window_.reset();
  x11_ = x11::Handles{};
  wayland_ = wayland::Handles{};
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
#if ORBIFLUX_WAYLAND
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
#if ORBIFLUX_WAYLAND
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
        if (player_) fit_player_view();
        present();
        break;
      case EventMeaning::screenshot: take_screenshot(); break;
      case EventMeaning::device_reset:
        presenter_->device_reset();
        present();
        break;
      case EventMeaning::none:
        if (player_) steer(event);
        break;
    }
  }
#if ORBIFLUX_X11
  // A window destroyed from outside is closed as surely as one closed by its button.
  // Whatever SDL may still wait for as it lets the window go is that close, never a
  // server that stopped answering: should it stall, the show ends as closed.
  if (x11::window_destroyed()) {
    watchdog_->describe({}, 130);
    return false;
  }
#endif
  return true;
}

bool SdlDisplay::delay(const Canvas& canvas, int ms) {
  wait_began_ = Clock::now();
  const Clock::time_point deadline = wait_began_ + std::chrono::milliseconds(ms);
  wait_ms_ = next_show_ms_;
  wait_length_ms_ = ms;
  next_show_ms_ += ms;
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

void SdlDisplay::show(const Canvas& canvas) {
  const StallWatchdog::Armed armed(*watchdog_, Clock::now());
  player();
  on_view_ = &canvas;
  present();
}

// As delay sleeps, but to the player's deadline, and only until the viewer does
// something. Paused, there is no deadline: it sleeps on the window's events alone, and
// the watchdog minds only the calls that talk to the display.
Command SdlDisplay::wait(Clock::time_point until) {
  const bool bounded = until != Clock::time_point::max();
  player();
  for (;;) {
    {
      const StallWatchdog::Armed armed(*watchdog_, bounded ? until : Clock::now());
      if (!handle_pending()) return {Command::Kind::close, 0};
      // A present owed for want of a buffer is made as soon as one is back, as in delay;
      // paused, nothing else would ever show it.
      if (presenter_->behind()) present();
    }
    if (const std::optional<Command> command = player_->next()) return *command;
    const Clock::time_point now = Clock::now();
    if (now >= until) return {};
    if (!bounded) {
      // A long while at a time: SDL's event wait counts its time in an int.
      sleep_->sleep_until(now + std::chrono::hours(1));
      continue;
    }
    const StallWatchdog::Armed armed(*watchdog_, until);
    const Clock::duration stretch = sleep_->final_stretch(until - now);
    if (until - now <= stretch) {
      std::this_thread::sleep_until(until);
      return {};
    }
    sleep_->sleep_until(until - stretch);
  }
}

void SdlDisplay::set_status(const PlayerStatus& status) {
  const StallWatchdog::Armed armed(*watchdog_, Clock::now());
  const PlayerView::Changed changed = player().set_status(status);
  if (changed.title) SDL_SetWindowTitle(window_.get(), player_->title().c_str());
  if (changed.overlay) {
    presenter_->set_overlay(player_->overlay());
    present();
  }
}

PlayerView& SdlDisplay::player() {
  if (!player_) {
    player_.emplace();
    fit_player_view();
    // SDL drops a click that comes within 10 ms of the window's getting the focus, as
    // the click that gave it; on a window manager that focuses by click, that is the
    // viewer's first click on the timeline.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  }
  return *player_;
}

void SdlDisplay::fit_player_view() {
  int w = 0;
  int h = 0;
  SDL_GetWindowSizeInPixels(window_.get(), &w, &h);
  if (player_->resize(w, h)) presenter_->set_overlay(player_->overlay());
}

void SdlDisplay::steer(const SDL_Event& event) {
  const PlayerInput input = player_input_of(event);
  switch (input.what) {
    case PlayerInput::What::control: player_->control(input.control); break;
    case PlayerInput::What::activity: player_->activity(); break;
    case PlayerInput::What::click: {
      // Mouse positions are in window points, the timeline in pixels.
      int points_w = 0;
      int points_h = 0;
      int pixels_w = 0;
      int pixels_h = 0;
      SDL_GetWindowSize(window_.get(), &points_w, &points_h);
      SDL_GetWindowSizeInPixels(window_.get(), &pixels_w, &pixels_h);
      player_->click(points_w > 0 ? input.x * pixels_w / points_w : input.x,
                     points_h > 0 ? input.y * pixels_h / points_h : input.y);
      break;
    }
    case PlayerInput::What::none: break;
  }
}

// The canvas on view, named by the show time on view now, at the window's scale. It
// happens within the wait, whose deadline stays: a slow disk makes only this wait late.
void SdlDisplay::take_screenshot() {
  if (on_view_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  std::int64_t show_ms = 0;
  if (player_) {
    show_ms = player_->show_ms_at(now);
  } else {
    const auto into = std::chrono::floor<std::chrono::milliseconds>(now - wait_began_).count();
    show_ms = player::view::show_ms_into_wait(wait_ms_, wait_length_ms_, into);
  }
  int w = 0;
  int h = 0;
  SDL_GetWindowSizeInPixels(window_.get(), &w, &h);
  // A disk that hangs is not a display that stopped answering: the watchdog minds only
  // the calls to the display, and takes up again from here.
  watchdog_->disarm();
  const player::view::Saved saved = player::view::save_screenshot(*on_view_, std::max(1, picture::fit(w, h).scale), show_ms,
                                                                 player::view::pictures_folder(player::view::pictures_env()));
  watchdog_->arm(Clock::now());
  std::fprintf(stderr, "%s\n", saved.line.c_str());
}

}  // namespace
}  // namespace device::window

namespace device {

std::unique_ptr<Display> make_platform_display() { return std::make_unique<window::SdlDisplay>(); }

DisplayCheck check_display() {
  // As the show's start-up makes the standard streams fit before it opens the display.
  prepare_console();
  window::SdlDisplay display(false);
  const bool opens = display.open() == GraphResult::ok;
  const std::string line = window::findings_line(display.findings(), window::display_env());
  if (opens) display.close();
  return {opens, line};
}

}  // namespace device
