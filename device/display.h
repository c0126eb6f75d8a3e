#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "device/canvas.h"
#include "device/graphics.h"

namespace device {

// Where the canvas is shown and how time passes. The device owns the canvas and hands it
// over at every wait; a display only shows it and keeps time. A new display fills in
// the three pure calls and nothing else.
class Display {
 public:
  virtual ~Display() = default;

  // Makes the display ready. Returns ok, or the result that says why it cannot be used
  // (not_detected: there is no display to open).
  virtual GraphResult open() = 0;

  // Puts the canvas on view, then returns ms milliseconds after the call was made.
  // Returns false if the viewer closed the display during the wait.
  virtual bool delay(const Canvas& canvas, int ms) = 0;

  virtual void close() = 0;

  // The show time at which the next wait begins, from a display that passes waits on to
  // this one and lets some go by unseen (the show started at a moment of its own): the
  // waits this one sees no longer add up to it. A display that names anything by show
  // time (the window's screenshots) keeps it; to any other it means nothing.
  virtual void continue_at(std::int64_t /*show_ms*/) {}
};

// The display this build shows the show on. Each program links exactly one platform
// backend, which defines this: the window for the show, the virtual clock for the tools.
std::unique_ptr<Display> make_platform_display();

// How the viewer asked the show's window to open (orbiflux --scale N, --fullscreen):
// scale 0 is the largest whole scale that fits the desktop, as without the options. The
// program chooses before start-up; the window reads it when it opens, and the headless
// and web displays have no window to choose.
struct WindowChoice {
  int scale = 0;
  bool fullscreen = false;
};
void choose_window(WindowChoice choice);
WindowChoice chosen_window();

// What a look at the platform's display found (orbiflux --check-display): whether the
// show's window opens there, and one line that says so or why not.
struct DisplayCheck {
  bool opens = false;
  std::string line;  // without a line break
};
// Opens the display as the show's start-up would, without showing anything, and closes
// it again. The show's backends (the window, the page) define it.
DisplayCheck check_display();

// Receives what a headless run put on view: the canvas as it was when each wait began,
// the show time of that moment and the wait's length.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void on_delay(const Canvas& canvas, std::int64_t start_ms, int ms) = 0;
};

// A display with a virtual clock: a wait advances show time without sleeping.
class HeadlessDisplay final : public Display {
 public:
  explicit HeadlessDisplay(FrameSink* sink = nullptr) : sink_(sink) {}

  GraphResult open() override {
    now_ms_ = 0;
    return GraphResult::ok;
  }
  bool delay(const Canvas& canvas, int ms) override {
    if (sink_ != nullptr) sink_->on_delay(canvas, now_ms_, ms);
    now_ms_ += ms;
    return true;
  }
  void close() override {}

  // Show time: the sum of all waits since open().
  std::int64_t now_ms() const { return now_ms_; }

 private:
  FrameSink* sink_;
  std::int64_t now_ms_ = 0;
};

}  // namespace device
