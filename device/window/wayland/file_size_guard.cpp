/*
 * Prepares the message while ordinary code may still format text, then installs a SIGXFSZ handler
 * that calls just write and _exit, both allowed in a signal handler. The destructor puts the
 * former action back. The line is shared by the whole process.
 */
#include "device/window/wayland/file_size_guard.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace device::window::wayland {
namespace {

// Made before the handler can run, which may only write it out.
char g_line[200];
int g_length = 0;

void on_file_size_limit(int /*signal*/) {
  const ssize_t written = write(STDERR_FILENO, g_line, static_cast<std::size_t>(g_length));
  (void)written;
  _exit(1);
}

}  // namespace

FileSizeGuard::FileSizeGuard() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  g_length = std::snprintf(g_line, sizeof g_line,
                           "orbiflux: the file size limit (%llu KB) is too low for the window, whose pixels are kept "
                           "in memory files: raise it or lift it (ulimit -f unlimited)\n",
                           static_cast<unsigned long long>(limit.rlim_cur / 1024));
  // snprintf returns the length the full text would need, so a text of 230 characters is cut to
  // the 199 that fit.
  if (g_length < 0 || g_length >= static_cast<int>(sizeof g_line)) g_length = static_cast<int>(sizeof g_line) - 1;
  struct sigaction action {};
  action.sa_handler = on_file_size_limit;
  sigemptyset(&action.sa_mask);
  installed_ = sigaction(SIGXFSZ, &action, &saved_) == 0;
}

FileSizeGuard::~FileSizeGuard() {
  if (installed_) sigaction(SIGXFSZ, &saved_, nullptr);
}

}  // namespace device::window::wayland
