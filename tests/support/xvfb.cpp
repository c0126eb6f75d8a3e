#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "ffmpeg_pipe.h"  // tools::find_on_path

namespace testing_support {

bool xvfb_installed() { return !tools::find_on_path("Xvfb").empty(); }

Xvfb::Xvfb(int width, int height) {
  // -displayfd: the server picks a free display and writes its number into the pipe,
  // whose write end it inherits.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  Launch launch;
  launch.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  launch.out = Out::discarded;
  launch.err = Err::discarded;
  launch.inherit_fd = fds[1];
  try {
    server_ = std::make_unique<Child>(launch);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    server_->signal(SIGTERM);
    server_->finish();
    throw std::runtime_error("Xvfb did not start");
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  // SIGTERM: the server removes its socket and lock files as it goes; a stopped one
  // takes it once continued.
  server_->signal(SIGTERM);
  server_->signal(SIGCONT);
  server_->finish();
}

void Xvfb::crash() {
  server_->signal(SIGKILL);
  server_->finish();
}

void Xvfb::stop() {
  server_->signal(SIGSTOP);
  if (!server_->becomes_stopped(std::chrono::seconds(10))) throw std::runtime_error("Xvfb did not stop");
}

void Xvfb::resume() { server_->signal(SIGCONT); }

}  // namespace testing_support
