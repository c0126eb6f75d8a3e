#include "tests/support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

std::runtime_error failure(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

Terminal::Terminal() {
  try {
    // Non-blocking, so that a read takes what is there and no more. A read that finds
    // nothing first waits for what the kernel still has on its way from the other side:
    // once a write to the child's side has returned, a read here gets it.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw failure("cannot open a pseudo-terminal");
    const char* name = ptsname(master_);
    if (name == nullptr) throw failure("cannot name the pseudo-terminal's other side");
    path_ = name;
    // Held open here, so the terminal stays up between the programs that use it.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw failure("cannot open the pseudo-terminal's other side");
    if (pipe2(stop_.data(), O_CLOEXEC) != 0) throw failure("cannot make a pipe for the pseudo-terminal's reader");
    reader_ = std::thread([this] { read_while_open(); });
  } catch (...) {
    close_all();
    throw;
  }
}

Terminal::~Terminal() {
  const char stop = 0;
  while (write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  reader_.join();
  close_all();
}

void Terminal::close_all() {
  for (int* fd : {&master_, &slave_, &stop_[0], &stop_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void Terminal::read_while_open() {
  std::array<pollfd, 2> fds{{{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents != 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!drain()) fds[0].fd = -1;  // broken for good: only the stop is waited for now
      more_.notify_all();
    }
  }
}

bool Terminal::drain() {
  std::array<char, 4096> buf{};
  for (;;) {
    const ssize_t n = read(master_, buf.data(), buf.size());
    if (n > 0) {
      written_.append(buf.data(), static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && errno == EAGAIN;
    }
  }
}

std::string Terminal::written() {
  const std::lock_guard<std::mutex> lock(mutex_);
  drain();
  return written_;
}

bool Terminal::shows(std::string_view text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return more_.wait_for(lock, timeout, [&] {
    drain();
    return written_.find(text) != std::string::npos;
  });
}

std::size_t Terminal::set_size(unsigned short rows, unsigned short columns) {
  const winsize size{rows, columns, 0, 0};
  const std::lock_guard<std::mutex> lock(mutex_);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw failure("cannot set the pseudo-terminal's size");
  // What was written before the change is all read now.
  drain();
  return written_.size();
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
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Full: the child's side has that much unread input. Wait a while for room.
    pollfd room{master_, POLLOUT, 0};
    if (n < 0 && errno == EAGAIN && poll(&room, 1, 10'000) > 0) continue;
    throw failure("cannot type on the pseudo-terminal");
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
