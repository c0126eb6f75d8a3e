// The show in hostile surroundings: no display, a dead X server, an unknown video driver,
// standard input closed or at its end, standard output closed or a pipe nobody reads;
// an X server that dies or stops answering, a window destroyed from outside; signals
// and multi-byte keys at the key wait on a terminal. Each case runs the real program in
// a child process and checks its exit status and what it wrote and left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "render/ffmpeg_pipe.h"  // tools::find_on_path
#include "tests/support/terminal.h"
#include "tests/support/xvfb.h"
#if defined(ORBIFLUX_X_CLIENT)
#include "tests/support/x_harness.h"
#endif

#ifdef ORBIFLUX_SHOW

namespace {

using namespace std::chrono_literals;
using testing_support::asan_without_leak_check;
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

// Whether out is the one line of --check-display that says no window can open, and this.
testing::AssertionResult no_window_because(const std::string& out, const std::string& says) {
  if (out.starts_with("orbiflux: no window can open here: ") && out.find('\n') == out.size() - 1 &&
      out.find(says) != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not one line saying no window can open, for \"" << says << "\": \"" << out
                                     << "\"";
}

// Without a screen the show prints its two lines, takes the end of standard input (or
// its absence) as the key, and ends with status 1 without a farewell, at once. Asked,
// orbiflux --check-display says why, in one line, with status 1.
TEST(HostileShow, WithoutAScreenItStopsAtOnceWithStatus1) {
  if (console_has_graphics()) {
    GTEST_SKIP() << "this console has a graphics device the show can use";
  }
  struct Case {
    std::string what;
    Env env;
    In in;
    std::string cause;  // what the check says of it
  };
  const std::string unset = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  const std::string unknown = "SDL_VIDEODRIVER names (nosuch): ";
  std::vector<Case> cases = {
      {"no display", without_display(), In::at_end, unset},
      {"no display, standard input closed", without_display(), In::closed, unset},
      {"no display and no session runtime folder", with_unset(without_display(), "XDG_RUNTIME_DIR"), In::at_end, unset},
      {"unknown SDL video driver", {{"SDL_VIDEODRIVER", "nosuch"}}, In::at_end, unknown},
      {"unknown SDL video driver, standard input closed", {{"SDL_VIDEODRIVER", "nosuch"}}, In::closed, unknown},
  };
  DeadXServer dead;
  if (!dead.display().empty()) {
    auto env = without_display();
    env["DISPLAY"] = dead.display();
    const std::string cause = "no X server answers at the X display " + dead.display() + " (DISPLAY)";
    cases.push_back({"DISPLAY naming a dead X server", env, In::at_end, cause});
    cases.push_back({"DISPLAY naming a dead X server, standard input closed", env, In::closed, cause});
    env["DISPLAY"] = dead.display() + "\x1b[2J";
    cases.push_back({"DISPLAY with an escape sequence", env, In::at_end, "display " + dead.display() + "\\x1b[2J"});
  } else {
    ADD_FAILURE() << "Xvfb could not be started for the dead-server case (Debian: apt-get install xvfb)";
  }
  // A desktop's X server reached without its cookie (XAUTHORITY wrong, as under sudo):
  // the server says why it refuses, and Xlib would print that at every connection.
  std::optional<testing_support::Xvfb> locked;
  try {
    locked.emplace(640, 480, testing_support::XAccess::cookie);
    auto env = without_display();
    env["DISPLAY"] = locked->display();
    env["XAUTHORITY"] = locked->cookie_file() + ".missing";
    cases.push_back({"DISPLAY naming an X server that refuses the connection (no cookie)", env, In::at_end,
                     locked->display() + " (DISPLAY) refused the connection (\"Authorization required, but no "
                                         "authorization protocol specified\"): " + *env["XAUTHORITY"] +
                         " (XAUTHORITY) holds no cookie of it"});
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << "Xvfb could not be started for the refusing-server case: " << e.what();
  }
  for (const Case& c : cases) {
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW};
    launch.env = c.env;
    launch.in = c.in;
    const Result r = run(launch);
    // Nothing but the two lines reaches the console: no library speaks up on standard error.
    EXPECT_TRUE(r.exited && r.status == 1 && r.out == kNoDisplay && r.err.empty()) << c.what << ": " << r.describe();
    launch.argv.emplace_back("--check-display");
    const Result check = run(launch);
    EXPECT_TRUE(check.exited && check.status == 1 && check.err.empty()) << c.what << ": " << check.describe();
    EXPECT_TRUE(no_window_because(check.out, c.cause)) << c.what;
  }
}

// Where a window can open, orbiflux --check-display says where, with status 0, at once
// and without showing one; an X server that does not answer is given the 5 s that the
// show gives it.
TEST(HostileShow, CheckDisplaySaysWhereAWindowOpensOrWhyNot) {
  if (!testing_support::xvfb_installed()) {
    GTEST_SKIP() << "Xvfb is not installed (Debian: apt-get install xvfb)";
  }
  testing_support::Xvfb open_server(640, 480);
  testing_support::Xvfb locked(640, 480, testing_support::XAccess::cookie);
  testing_support::Xvfb stopped(640, 480);
  stopped.stop();
  const auto on = [](const testing_support::Xvfb& x) {
    Env env = without_display();
    env["DISPLAY"] = x.display();
    return env;
  };
  struct Case {
    std::string what;
    Env env;
    int status;
    std::string line;  // all of it, or with status 1 what it says
  };
  Env with_cookie = on(locked);
  with_cookie["XAUTHORITY"] = locked.cookie_file();
  Env offscreen = without_display();
  offscreen["SDL_VIDEODRIVER"] = "offscreen";
  const Case cases[] = {
      {"an X server", on(open_server), 0,
       "orbiflux: the X display " + open_server.display() + " answers: the show's window opens there\n"},
      {"an X server that lets in its cookie's holders, XAUTHORITY naming its cookie", with_cookie, 0,
       "orbiflux: the X display " + locked.display() + " answers: the show's window opens there\n"},
      {"SDL's offscreen driver named", offscreen, 0,
       "orbiflux: the show's window opens on SDL's offscreen driver (SDL_VIDEODRIVER=offscreen)\n"},
      {"a stopped X server", on(stopped), 1,
       "the X display " + stopped.display() + " (DISPLAY) did not answer within 5 s: its server is stopped or hung"},
  };
  for (const Case& c : cases) {
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW, "--check-display"};
    launch.env = c.env;
    launch.env["ASAN_OPTIONS"] = asan_without_leak_check();
    const auto began = std::chrono::steady_clock::now();
    const Result r = run(launch, 30s);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(r.exited && r.status == c.status && r.err.empty()) << c.what << ": " << r.describe();
    if (c.status == 0) {
      EXPECT_EQ(r.out, c.line) << c.what;
      EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
    } else {
      EXPECT_TRUE(no_window_because(r.out, c.line)) << c.what;
    }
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
  // The show takes its full length each time, so the cases play side by side.
  std::vector<std::unique_ptr<Child>> children;
  for (const Case& c : cases) {
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW};
    launch.env = {{"SDL_VIDEODRIVER", "offscreen"}, {"ASAN_OPTIONS", asan_without_leak_check()}};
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

// At "Press any key to halt:" on a terminal, the show has the terminal without echo,
// one byte at a time. However the wait ends — a key, or a signal — the terminal is left
// as it was, and a key that the terminal sends as several bytes is read whole, so that
// the shell gets none of it; a key typed after it is left for the shell. Stopped, the
// show gives the terminal back; continued, it takes it again.
TEST(HostileShow, KeyWaitLeavesTheTerminalAsItWas) {
  enum class Stop { none, ctrl_z, sigstop };
  struct Case {
    const char* what;
    std::string typed;  // once the wait has the terminal; nothing if a signal ends it
    int signal;         // sent instead of a key: 0 for none
    Stop stop;          // stopped and continued first
    std::string left;   // what the shell finds unread afterwards
  };
  const Case cases[] = {
      {"a plain key", "x", 0, Stop::none, ""},
      {"an arrow key, ESC [ A", "\x1b[A", 0, Stop::none, ""},
      {"F1 as xterm sends it, ESC O P", "\x1bOP", 0, Stop::none, ""},
      {"F5, ESC [ 1 5 ~", "\x1b[15~", 0, Stop::none, ""},
      {"F1 on the Linux console, ESC [ [ A", "\x1b[[A", 0, Stop::none, ""},
      {"Alt+x, ESC x", "\x1bx", 0, Stop::none, ""},
      {"a letter in UTF-8", "\xc3\xa4", 0, Stop::none, ""},
      {"Esc alone", "\x1b", 0, Stop::none, ""},
      {"an arrow key and another key after it", "\x1b[Ab", 0, Stop::none, "b"},
      {"SIGINT (Ctrl+C)", "", SIGINT, Stop::none, ""},
      {"SIGQUIT (Ctrl+\\)", "", SIGQUIT, Stop::none, ""},
      {"SIGTERM", "", SIGTERM, Stop::none, ""},
      {"SIGHUP (the terminal closed)", "", SIGHUP, Stop::none, ""},
      {"stopped by Ctrl+Z (SIGTSTP) and continued, then a key", "x", 0, Stop::ctrl_z, ""},
      {"stopped by SIGSTOP and continued, then a key", "x", 0, Stop::sigstop, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::Terminal terminal;
    const termios before = terminal.settings();
    ASSERT_TRUE(terminal.cooked());
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW};
    launch.env = {{"SDL_VIDEODRIVER", "nosuch"}};  // a start-up that fails on any machine
    launch.in = In::terminal;
    launch.terminal = terminal.child_side();
    launch.own_process_group = true;  // so that SIGTSTP stops it, as in a shell
    launch.no_core_file = true;       // SIGQUIT
    Child show(launch);
    ASSERT_TRUE(terminal.becomes(false, 30s)) << "the key wait never took the terminal";
    if (c.stop != Stop::none) {
      show.signal(c.stop == Stop::ctrl_z ? SIGTSTP : SIGSTOP);
      ASSERT_TRUE(show.becomes_stopped(10s)) << "it did not stop";
      // SIGSTOP cannot be caught, so only Ctrl+Z can give the terminal back.
      if (c.stop == Stop::ctrl_z) {
        EXPECT_TRUE(terminal.cooked()) << "the terminal is not given back while stopped";
      }
      show.signal(SIGCONT);
      EXPECT_TRUE(terminal.becomes(false, 10s)) << "continued, the wait did not take the terminal again";
    }
    if (c.signal != 0) {
      show.signal(c.signal);
    } else {
      terminal.type(c.typed);
    }
    const Result r = show.finish(30s);
    ASSERT_FALSE(r.hung) << r.describe();
    if (c.signal != 0) {
      EXPECT_TRUE(!r.exited && r.status == c.signal) << r.describe();
    } else {
      EXPECT_TRUE(r.exited && r.status == 1 && r.out == kNoDisplay) << r.describe();
    }
    const termios after = terminal.settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's local modes were not restored";
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    EXPECT_EQ(terminal.unread(), c.left) << "input left for the shell";
  }
}

#if defined(ORBIFLUX_X_CLIENT)

using testing_support::Xvfb;
using xharness::XClient;

// Whether err is one line from the show that names the display and says this.
testing::AssertionResult one_line_about(const std::string& err, const std::string& display, const char* says) {
  const bool one_line = err.find('\n') == err.size() - 1;
  if (one_line && err.starts_with("orbiflux: ") && err.find(display) != std::string::npos &&
      err.find(says) != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "standard error is not one line naming " << display << " that says \""
                                     << says << "\": \"" << err << "\"";
}

// Whatever becomes of the X server or the window, the show ends soon and cleanly: a
// server that dies or stops answering ends it with one line naming the display and
// status 1 (at start-up, a server that does not answer is no display: the two lines of
// a failed start-up); a window destroyed from outside closes it as its close button
// does, with status 130 and nothing printed, at once, with a window manager or without
// (never taken for a server that stopped answering). Never a hang, nor Xlib's raw
// reports. The show itself stopped for longer than a silent server is given plays on
// when continued.
TEST(HostileShow, DyingOrSilentXServerAndDestroyedWindowEndTheShowCleanly) {
  if (!testing_support::xvfb_installed()) {
    GTEST_SKIP() << "Xvfb is not installed (Debian: apt-get install xvfb)";
  }
  const bool have_openbox = !tools::find_on_path("openbox").empty();
  enum class Act { kill_server, stop_server, never_map, destroy_window, stop_show };
  enum class Ending { lost, silent, failed_start, closed, plays_on };
  struct Case {
    const char* what;
    std::chrono::milliseconds into_show;  // after the window appears; 0: before the show starts
    const char* renderer;                 // SDL_RENDER_DRIVER, or nullptr for the window's own choice
    Act act;
    Ending ending;
    bool window_manager = false;  // openbox manages the show's window
  };
  const Case cases[] = {
      {"X server killed 0.1 s into the show", 100ms, nullptr, Act::kill_server, Ending::lost},
      {"X server killed 0.7 s into the show", 700ms, nullptr, Act::kill_server, Ending::lost},
      {"X server killed 1.5 s into the show", 1500ms, nullptr, Act::kill_server, Ending::lost},
      {"X server killed, OpenGL renderer", 300ms, "opengl", Act::kill_server, Ending::lost},
      {"X server stopped before the show starts", 0ms, nullptr, Act::stop_server, Ending::failed_start},
      {"X server stopped during the show", 300ms, nullptr, Act::stop_server, Ending::silent},
      {"a window manager that never maps the window", 0ms, nullptr, Act::never_map, Ending::silent},
      {"window destroyed from outside", 300ms, nullptr, Act::destroy_window, Ending::closed},
      {"window destroyed from outside, OpenGL renderer", 300ms, "opengl", Act::destroy_window, Ending::closed},
      {"window destroyed from outside under a window manager (openbox)", 300ms, nullptr, Act::destroy_window,
       Ending::closed, true},
      {"the show stopped for 6 s (SIGSTOP) and continued", 300ms, nullptr, Act::stop_show, Ending::plays_on},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.window_manager && !have_openbox) {
      ADD_FAILURE() << "openbox is not installed (Debian: apt-get install openbox)";
      continue;
    }
    Xvfb x(1024, 768);
    std::optional<Child> window_manager;
    if (c.window_manager) {
      Launch wm;
      wm.argv = {"openbox", "--sm-disable"};
      wm.env = {{"DISPLAY", x.display()}};
      wm.out = Out::discarded;
      wm.err = testing_support::Err::discarded;
      window_manager.emplace(wm);
    }
    // The test's own connection goes before the server dies or stops: Xlib would end the
    // test on the broken connection, or wait on the stopped server when closing it.
    std::optional<XClient> client(std::in_place, x.display());
    const bool at_start = c.into_show.count() == 0;
    if (c.act == Act::never_map) {
      ASSERT_TRUE(client->redirect_windows());
    }
    if (c.window_manager) {
      ASSERT_TRUE(client->window_manager_comes(30s)) << "openbox did not come up";
    }
    if (c.act == Act::stop_server && at_start) {
      client.reset();
      x.stop();
    }
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW};
    launch.env = {{"DISPLAY", x.display()},
                  {"WAYLAND_DISPLAY", std::nullopt},
                  {"SDL_VIDEODRIVER", std::nullopt},
                  {"SDL_RENDER_DRIVER", c.renderer != nullptr ? std::optional<std::string>(c.renderer) : std::nullopt},
                  {"ASAN_OPTIONS", asan_without_leak_check()}};
    Child show(launch);
    std::chrono::steady_clock::time_point acted;
    if (!at_start) {
      const unsigned long window = client->find_window("Orbiflux", 30s);
      ASSERT_NE(window, 0UL) << "the show's window did not appear";
      std::this_thread::sleep_for(c.into_show);
      acted = std::chrono::steady_clock::now();
      if (c.act == Act::destroy_window) {
        client->destroy(window);
      } else if (c.act == Act::stop_show) {
        show.signal(SIGSTOP);
        std::this_thread::sleep_for(6s);
        show.signal(SIGCONT);
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(show.running()) << "the show did not play on once continued";
        show.signal(SIGTERM);
      } else {
        client.reset();
        if (c.act == Act::kill_server) x.crash();
        if (c.act == Act::stop_server) x.stop();
      }
    }
    // Far beyond the five seconds a silent display is given.
    const Result r = show.finish(30s);
    if (c.ending == Ending::plays_on) {
      EXPECT_TRUE(!r.exited && r.status == SIGTERM && r.err.empty()) << r.describe();
      continue;
    }
    if (r.hung || !r.exited) {
      ADD_FAILURE() << r.describe();
      continue;
    }
    switch (c.ending) {
      case Ending::lost:
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(one_line_about(r.err, x.display(), "lost the X display"));
        break;
      case Ending::silent:
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(one_line_about(r.err, x.display(), "stopped answering"));
        break;
      case Ending::failed_start:
        EXPECT_TRUE(r.status == 1 && r.out == kNoDisplay && r.err.empty()) << r.describe();
        break;
      case Ending::closed:
        EXPECT_TRUE(r.status == 130 && r.out.empty() && r.err.empty()) << r.describe();
        // At once: well within the time a silent server is given.
        EXPECT_LT(std::chrono::steady_clock::now() - acted, std::chrono::seconds(2)) << "the close took this long";
        break;
      case Ending::plays_on: break;
    }
  }
}

#endif  // ORBIFLUX_X_CLIENT

}  // namespace

#endif  // ORBIFLUX_SHOW
