#include "tests/support/weston.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "render/ffmpeg_pipe.h"  // tools::find_on_path

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The desktop's colour, none of the sixteen, so that nothing of a window is taken for it.
constexpr std::uint32_t kBackground = 0x123456;
// The title weston's X11 backend gives the window of its first output.
constexpr const char* kOutputTitle = "Weston Compositor - screen0";
constexpr std::chrono::seconds kStartTimeout{20};

// No panel (it would take the top of the output) and no screen blanking or locking, which
// would otherwise come after five idle minutes.
constexpr const char* kConfig =
    "[core]\n"
    "idle-time=0\n"
    "[shell]\n"
    "background-color=0xff123456\n"
    "panel-position=none\n"
    "locking=false\n";

// Whether a client can connect to the Unix socket at path yet.
bool accepts(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Input made through XTEST on a connection of its own to the X server, which takes it as
// its devices' own.
template <typename F>
void as_devices(const std::string& display, F&& make) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) throw std::runtime_error("weston: cannot connect to its X server " + display);
  make(d);
  XSync(d, False);
  XCloseDisplay(d);
}

}  // namespace

bool weston_installed() { return !tools::find_on_path("weston").empty(); }

Weston::Weston(const WestonOutput& output) : output_(output) {
  if (output.width <= 0 || output.height <= 0 || output.scale < 1 || output.width % output.scale != 0 ||
      output.height % output.scale != 0) {
    throw std::runtime_error("weston: an output's size must be a whole multiple of its scale");
  }
  {
    std::ofstream config(runtime_ / "weston.ini");
    config << kConfig;
    if (!config) throw std::runtime_error("weston: cannot write " + runtime_ / "weston.ini");
  }
  Launch launch;
  // The size is given in logical pixels: the output is that times its scale.
  launch.argv = {"weston",
                 "--width=" + std::to_string(output.width / output.scale),
                 "--height=" + std::to_string(output.height / output.scale),
                 "--scale=" + std::to_string(output.scale),
                 "--socket=" + socket_,
                 "--config=" + runtime_ / "weston.ini",
                 "--log=" + runtime_ / "weston.log"};
  launch.env = {{"XDG_RUNTIME_DIR", runtime_.path()}, {"WAYLAND_DISPLAY", std::nullopt},
                {"WAYLAND_SOCKET", std::nullopt}, {"DISPLAY", std::nullopt}};
  if (output.seat) {
    host_ = std::make_unique<Xvfb>(output.width, output.height);
    launch.argv.insert(launch.argv.begin() + 1, {"--backend=x11-backend.so", "--use-pixman"});
    launch.env["DISPLAY"] = host_->display();
  } else {
    launch.argv.insert(launch.argv.begin() + 1, "--backend=headless-backend.so");
  }
  launch.out = Out::discarded;
  launch.err = Err::discarded;
  server_ = std::make_unique<Child>(launch);
  try {
    wait_until_ready();
  } catch (...) {
    server_->signal(SIGKILL);
    server_->finish();
    throw;
  }
}

Weston::~Weston() {
  // SIGTERM: weston ends its own clients (the shell's) and removes its socket; a stopped
  // one is continued to do so.
  server_->signal(SIGCONT);
  server_->signal(SIGTERM);
  server_->finish(std::chrono::seconds(10));
}

// Ready once its socket takes clients and, with an output to look at, once the desktop
// shell has drawn the background, so that a client's window is placed and given the
// keyboard by the shell, as on a desktop (the background is looked for in the bottom-left
// corner, away from the pointer). The pointer is put in the output's bottom-right corner,
// where no window of less than the output's size lies under it, so that no cursor is
// drawn over one.
void Weston::wait_until_ready() {
  const Clock::time_point deadline = Clock::now() + kStartTimeout;
  const auto fail = [this](const std::string& what) {
    const std::string log = last_log_line();
    throw std::runtime_error("weston " + what + (log.empty() ? std::string() : ": " + log));
  };
  while (!accepts(runtime_ / socket_)) {
    if (!server_->running()) fail("ended at start-up");
    if (Clock::now() >= deadline) fail("did not open its socket in time");
    std::this_thread::sleep_for(milliseconds(20));
  }
  if (!host_) return;
  x_ = std::make_unique<xharness::XClient>(host_->display());
  output_window_ = x_->find_window(kOutputTitle, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
  if (output_window_ == 0) fail("showed no output window");
  move_pointer(output_.width - 1, output_.height - 1);
  for (;;) {
    const auto shot = screenshot();
    if (shot && shot->at(0, output_.height - 1) == kBackground) return;
    if (!server_->running()) fail("ended at start-up");
    if (Clock::now() >= deadline) fail("did not show its desktop in time");
    std::this_thread::sleep_for(milliseconds(50));
  }
}

std::string Weston::last_log_line() const {
  std::ifstream log(runtime_ / "weston.log");
  std::string line;
  std::string last;
  while (std::getline(log, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

Env Weston::client_env() const {
  return {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", runtime_.path()}, {"WAYLAND_SOCKET", std::nullopt},
          {"DISPLAY", std::nullopt},    {"SDL_VIDEODRIVER", std::nullopt},  {"SDL_RENDER_DRIVER", std::nullopt}};
}

std::optional<xharness::Image> Weston::screenshot() {
  if (!x_) return std::nullopt;
  return x_->capture(output_window_);
}

// Weston's X11 backend moves its pointer by how far the X pointer moved, from where it
// was at start-up, and stops it at the output's edges; so the X pointer is taken to one
// corner and the other first, where both stop at the same place, and they agree after.
void Weston::move_pointer(int x, int y) {
  x_->move_pointer(0, 0);
  x_->move_pointer(output_.width - 1, output_.height - 1);
  x_->move_pointer(x, y);
}

// The button is pressed through XTEST, as the device presses it: weston's X11 backend
// ends on an assertion when a button event comes from XSendEvent. Then the pointer goes
// back to its corner, so that its cursor is not drawn over what the click brought.
void Weston::click(int x, int y) {
  if (!x_) return;
  move_pointer(x, y);
  as_devices(host_->display(), [](::Display* d) {
    XTestFakeButtonEvent(d, Button1, True, CurrentTime);
    XTestFakeButtonEvent(d, Button1, False, CurrentTime);
  });
  x_->move_pointer(output_.width - 1, output_.height - 1);
}

void Weston::press_key(unsigned long keysym) {
  if (x_) x_->press_key(output_window_, keysym);
}

// Through XTEST, as the keyboard sends them, so that weston's keyboard state holds the
// first keys down while the last is pressed.
void Weston::press_keys(const std::vector<unsigned long>& keysyms) {
  if (!x_) return;
  as_devices(host_->display(), [&](::Display* d) {
    for (const unsigned long k : keysyms) XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
    for (std::size_t i = keysyms.size(); i-- > 0;) {
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysyms[i]), False, CurrentTime);
    }
  });
}

void Weston::stop() { server_->signal(SIGSTOP); }

void Weston::crash() {
  server_->signal(SIGKILL);
  server_->finish();
}

}  // namespace testing_support
