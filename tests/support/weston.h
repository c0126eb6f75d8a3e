#pragma once
// A private Wayland compositor for the tests that look at the window on Wayland: Debian's
// weston with its pixman renderer and desktop shell, its one output an X window on a
// private Xvfb (xvfb.h), which is where its pixels are read and its input comes from.
// Or, for a compositor without an input seat, weston's headless backend, which has
// neither pixels to read nor input.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_harness.h"
#include "tests/support/xvfb.h"

namespace testing_support {

// Whether a weston executable is on the PATH.
bool weston_installed();

struct WestonOutput {
  int width = 1600;   // the output in device pixels
  int height = 1000;
  int scale = 1;      // its scale factor: 2 for a HiDPI output of half as many logical pixels
  bool seat = true;   // false: no input seat at all (the headless backend, no pixels)
};

// A running weston with its own runtime folder (mode 0700) and socket, stopped when the
// object goes. Throws std::runtime_error, with weston's last log line, if it does not come up.
class Weston {
 public:
  explicit Weston(const WestonOutput& output);
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // The environment of a client shown on this compositor and nowhere else: its socket
  // and runtime folder, no X display, no video driver named (SDL picks Wayland itself).
  Env client_env() const;
  pid_t pid() const { return server_->pid(); }
  // The X server that holds the output; nullptr for the headless backend.
  const Xvfb* host() const { return host_.get(); }
  const WestonOutput& output() const { return output_; }

  // The output's pixels as they are now; nullopt for the headless backend.
  std::optional<xharness::Image> screenshot();
  // The seat's pointer moved to output pixel (x, y) and its left button clicked there;
  // then it goes back to the output's bottom-right corner.
  void click(int x, int y);
  // A key of the seat's keyboard pressed and released (an X keysym, e.g. XK_F11): it
  // goes to the window that has the keyboard, the one mapped last.
  void press_key(unsigned long keysym);
  // Keys pressed in order and released the other way round, e.g. {XK_Alt_L, XK_Return}.
  void press_keys(const std::vector<unsigned long>& keysyms);
  // Kills the compositor at once, as a crash would.
  void crash();
  // Stops the compositor (SIGSTOP), as a hung one: connections stay open, nothing answers.
  void stop();

 private:
  void wait_until_ready();
  void move_pointer(int x, int y);
  std::string last_log_line() const;

  WestonOutput output_;
  TempDir runtime_{"wayland"};  // XDG_RUNTIME_DIR: the socket, and weston's config and log
  std::string socket_ = "orbiflux-wayland";
  std::unique_ptr<Xvfb> host_;
  std::unique_ptr<xharness::XClient> x_;
  unsigned long output_window_ = 0;
  std::unique_ptr<Child> server_;
};

}  // namespace testing_support
