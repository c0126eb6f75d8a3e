#pragma once
#include <signal.h>

namespace device::window::wayland {

// On Wayland a window's pixels live in memory files (its buffers, its title bar's, its
// cursor's), and each is grown to its size when made, which a file size limit (ulimit -f)
// forbids past it: the kernel then sends SIGXFSZ, and the libraries that made them go
// on regardless and crash. While a guard lives, that signal ends the show instead with
// one line saying so and status 1. Where no limit is set it does nothing.
class FileSizeGuard {
 public:
  FileSizeGuard();
  ~FileSizeGuard();
  FileSizeGuard(const FileSizeGuard&) = delete;
  FileSizeGuard& operator=(const FileSizeGuard&) = delete;

 private:
  bool installed_ = false;
  struct sigaction saved_ {};
};

}  // namespace device::window::wayland
