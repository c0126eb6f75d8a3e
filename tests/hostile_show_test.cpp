// The show in hostile surroundings: no display, a dead X server, an unknown video driver,
// standard input closed or at its end, standard output closed or a pipe nobody reads.
// Each case runs the real program in a child process and checks its exit status and
// what it wrote.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "xvfb.h"

#ifdef ORBIFLUX_SHOW

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::Env;
using testing_support::In;
using testing_support::Launch;
using testing_support::Out;
using testing_support::Result;
using testing_support::run;

constexpr const char* kFarewell = "Shit olipa lyhyt;-)";
constexpr const char* kNoDisplay = "Graphics error: Graphics hardware not detected\nPress any key to halt:";

// No graphics device of any kind can be found: the show says so and stops at once.
Env without_display() {
  return {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
}

Env with_unset(Env env, const std::string& name) {
  env[name] = std::nullopt;
  return env;
}

bool console_has_graphics() {
  struct stat st {};
  return stat("/dev/dri/card0", &st) == 0 || stat("/dev/dri/card1", &st) == 0;
}

// An X server started for the test and killed at once, leaving a display that names a
// dead server: its socket file is still there, but nothing answers on it. The display
// number stays taken while the test runs (by the server's abstract socket name, bound
// but never listening), so no X server started meanwhile can take it, and a client is
// refused there too.
class DeadXServer {
 public:
  DeadXServer() {
    std::string number;
    try {
      testing_support::Xvfb server(640, 480);
      number = server.display().substr(1);
      server.crash();
    } catch (const std::runtime_error&) {
      return;
    }
    socket_path_ = "/tmp/.X11-unix/X" + number;
    holder_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::memcpy(name.sun_path + 1, socket_path_.c_str(), socket_path_.size());  // abstract: a 0 byte first
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socket_path_.size());
    if (holder_ < 0 || bind(holder_, reinterpret_cast<const sockaddr*>(&name), length) != 0) return;
    struct stat st {};
    if (stat(socket_path_.c_str(), &st) == 0) socket_inode_ = st.st_ino;
    display_ = ":" + number;
  }
  ~DeadXServer() {
    if (holder_ >= 0) close(holder_);
    // The socket file it left goes too, unless a server started since has made its own.
    struct stat st {};
    if (socket_inode_ != 0 && stat(socket_path_.c_str(), &st) == 0 && st.st_ino == socket_inode_) {
      std::remove(socket_path_.c_str());
    }
  }
  DeadXServer(const DeadXServer&) = delete;
  DeadXServer& operator=(const DeadXServer&) = delete;

  // Empty when Xvfb could not be started, or another program took its display at once.
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::string socket_path_;
  int holder_ = -1;
  ino_t socket_inode_ = 0;
};

// Without a screen the show prints its two lines, takes the end of standard input (or
// its absence) as the key, and ends with status 1 without a farewell, at once.
TEST(HostileShow, WithoutAScreenItStopsAtOnceWithStatus1) {
  if (console_has_graphics()) {
    GTEST_SKIP() << "this console has a graphics device the show can use";
  }
  struct Case {
    const char* what;
    Env env;
    In in;
  };
  std::vector<Case> cases = {
      {"no display", without_display(), In::at_end},
      {"no display, standard input closed", without_display(), In::closed},
      {"no display and no session runtime folder", with_unset(without_display(), "XDG_RUNTIME_DIR"), In::at_end},
      {"unknown SDL video driver", {{"SDL_VIDEODRIVER", "nosuch"}}, In::at_end},
      {"unknown SDL video driver, standard input closed", {{"SDL_VIDEODRIVER", "nosuch"}}, In::closed},
  };
  DeadXServer dead;
  if (!dead.display().empty()) {
    auto env = without_display();
    env["DISPLAY"] = dead.display();
    cases.push_back({"DISPLAY naming a dead X server", env, In::at_end});
    cases.push_back({"DISPLAY naming a dead X server, standard input closed", env, In::closed});
  } else {
    ADD_FAILURE() << "Xvfb could not be started for the dead-server case (Debian: apt-get install xvfb)";
  }
  for (const Case& c : cases) {
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW};
    launch.env = c.env;
    launch.in = c.in;
    const Result r = run(launch);
    // Nothing but the two lines reaches the console: no library speaks up on standard error.
    EXPECT_TRUE(r.exited && r.status == 1 && r.out == kNoDisplay && r.err.empty()) << c.what << ": " << r.describe();
  }
}

// However standard output ends up, the show plays to its end and exits with status 0:
// the farewell line is written to it, or lost quietly when nobody can read it.
TEST(HostileShow, FarewellToAClosedOrUnreadStandardOutputEndsNormally) {
  struct Case {
    const char* what;
    Out out;
  };
  const Case cases[] = {
      {"standard output captured", Out::captured},
      {"standard output closed", Out::closed},
      {"standard output a pipe nobody reads", Out::no_reader},
  };
  // Memory errors end a sanitized show all the same, but its leaks are valgrind's to find
  // (tests/valgrind.supp): the GL drivers that the offscreen video driver loads hold
  // some until exit and are unloaded by then, so LeakSanitizer cannot tell whose they are.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  // The show takes its full length each time, so the cases play side by side.
  std::vector<std::unique_ptr<Child>> children;
  for (const Case& c : cases) {
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW};
    launch.env = {{"SDL_VIDEODRIVER", "offscreen"}, {"ASAN_OPTIONS", asan_options}};
    launch.out = c.out;
    children.push_back(std::make_unique<Child>(launch));
  }
  // A closed standard output is parked on /dev/null while the show plays, so that the X
  // connection or another file SDL opens cannot take its place and receive the farewell.
  // (It is looked at once the program has surely started, as the loader briefly uses the
  // free descriptor for each library it opens.)
  std::this_thread::sleep_for(1s);
  char target[256] = {};
  const std::string fd1 = "/proc/" + std::to_string(children[1]->pid()) + "/fd/1";
  const ssize_t n = readlink(fd1.c_str(), target, sizeof target - 1);
  EXPECT_EQ(std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0), "/dev/null")
      << "standard output closed: descriptor 1 of the playing show";
  for (std::size_t k = 0; k < children.size(); ++k) {
    const Result r = children[k]->finish();
    EXPECT_TRUE(r.exited && r.status == 0) << cases[k].what << ": " << r.describe();
    if (cases[k].out == Out::captured) {
      EXPECT_EQ(r.out, kFarewell);
    }
  }
}

}  // namespace

#endif  // ORBIFLUX_SHOW
