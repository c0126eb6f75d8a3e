#include "terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testing_support {

Terminal::Terminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    const std::string why = std::strerror(errno);
    if (master_ >= 0) close(master_);
    throw std::runtime_error("cannot open a pseudo-terminal: " + why);
  }
  const char* name = ptsname(master_);
  slave_ = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave_ < 0) {
    const std::string why = std::strerror(errno);
    close(master_);
    throw std::runtime_error("cannot open the pseudo-terminal's other side: " + why);
  }
}

Terminal::~Terminal() {
  close(slave_);
  close(master_);
}

termios Terminal::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

bool Terminal::cooked() const {
  const termios t = settings();
  return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}

bool Terminal::becomes(bool cooked_wanted, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (cooked() != cooked_wanted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Terminal::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("cannot type on the pseudo-terminal: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string Terminal::unread() const {
  // Cooked, a terminal hands out only whole lines; read byte by byte, all of it.
  const termios was = settings();
  termios raw = was;
  raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  std::string text;
  std::array<char, 256> buf{};
  ssize_t n = 0;
  while ((n = read(slave_, buf.data(), buf.size())) > 0) text.append(buf.data(), static_cast<std::size_t>(n));
  tcsetattr(slave_, TCSANOW, &was);
  return text;
}

}  // namespace testing_support
