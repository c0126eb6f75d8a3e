// The console around the show: its standard streams made safe, and one key read without echo.
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "console.h"
#include "graphics.h"

#if defined(__EMSCRIPTEN__)
// A browser has no terminal: the web display reads the key from the page, and the page
// shows what is printed.

void device::prepare_console() {}

#elif defined(_WIN32)
#include <conio.h>
#include <io.h>

void device::prepare_console() {}

int getch() {
  std::fflush(stdout);
  if (_isatty(0)) return _getch();
  return std::getchar();
}

#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios g_saved{};

// Ctrl+C during the wait still ends the program, but with the terminal as it was.
void restore_and_reraise(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

int read_byte() {
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;  // end of input, or no input at all
  }
}

}  // namespace

void device::prepare_console() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, as the ones below it are open by now.
    const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

int getch() {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &g_saved) != 0) return read_byte();
  termios raw = g_saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  auto* old_int = std::signal(SIGINT, restore_and_reraise);
  auto* old_term = std::signal(SIGTERM, restore_and_reraise);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  const int key = read_byte();
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  std::signal(SIGINT, old_int);
  std::signal(SIGTERM, old_term);
  return key;
}
#endif
