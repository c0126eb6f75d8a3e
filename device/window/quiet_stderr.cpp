#include "device/window/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace device::window {
namespace {

// Where the console's standard error is: descriptor 2, or while it is quiet a copy of
// it. Taken and put back under the lock, so that a line written from another thread
// (the stall watchdog's) never meets a descriptor being closed.
std::mutex g_mutex;
int g_console = STDERR_FILENO;

}  // namespace

QuietStderr::QuietStderr() {
  const std::lock_guard lock(g_mutex);
  const int console = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int fds[2] = {-1, -1};
  if (console < 0 || pipe(fds) != 0) {
    if (console >= 0) close(console);
    return;
  }
  // Neither end goes to a program started meanwhile, and a writer never waits on it.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const bool taken = dup2(fds[1], STDERR_FILENO) >= 0;
  close(fds[1]);
  if (!taken) {
    close(fds[0]);
    close(console);
    return;
  }
  g_console = console;
  read_ = fds[0];
}

QuietStderr::~QuietStderr() {
  if (read_ < 0) return;
  const std::lock_guard lock(g_mutex);
  while (dup2(g_console, STDERR_FILENO) < 0 && errno == EINTR) {
  }
  close(g_console);
  g_console = STDERR_FILENO;
  close(read_);
}

std::string QuietStderr::said() const {
  std::string text;
  if (read_ < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(read_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void write_to_console(std::string_view text) {
  const std::lock_guard lock(g_mutex);
  while (!text.empty()) {
    const ssize_t n = write(g_console, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace device::window
