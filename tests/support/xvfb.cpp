#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/ffmpeg_pipe.h"  // tools::find_on_path

namespace testing_support {

bool xvfb_installed() { return !tools::find_on_path("Xvfb").empty(); }

namespace {

// An X authority file of one entry: a random MIT-MAGIC-COOKIE-1 for any display on any
// host (family FamilyWild, no address, no display number), each field its length in two
// bytes, big-endian, then its bytes.
void write_cookie_file(const std::string& path) {
  std::string entry;
  const auto field = [&](const std::string& bytes) {
    entry += static_cast<char>(bytes.size() >> 8);
    entry += static_cast<char>(bytes.size() & 0xFF);
    entry += bytes;
  };
  entry += "\xff\xff";
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  std::random_device random;
  std::string cookie;
  for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xFF);
  field(cookie);
  std::ofstream out(path, std::ios::binary);
  out << entry;
  if (!out.flush()) throw std::runtime_error("cannot write the X cookie file " + path);
}

}  // namespace

Xvfb::Xvfb(int width, int height, XAccess access) {
  std::vector<std::string> auth;
  if (access == XAccess::cookie) {
    folder_ = std::make_unique<TempDir>("xauth");
    write_cookie_file(cookie_file());
    auth = {"-auth", cookie_file()};
  }
  // -displayfd: the server picks a free display and writes its number into the pipe,
  // whose write end it inherits.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  Launch launch;
  launch.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  launch.argv.insert(launch.argv.end(), auth.begin(), auth.end());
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

std::string Xvfb::cookie_file() const { return folder_ ? *folder_ / "cookie" : std::string(); }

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
