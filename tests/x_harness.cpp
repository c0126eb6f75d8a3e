/*
 * Starts real programs and talks to a private X server for the tests. Both Xvfb and Child go
 * through spawn(), which builds the child's environment, descriptors and signal state before
 * posix_spawnp. Their constructors then drop their own copy of the pipe's write end, so that the
 * end of output can be seen. Timed waits turn their timeout into one deadline at the start, so
 * repeated polls share it instead of each getting the full time. XClient opens its own connection
 * to the display, so it sees a window from outside the program that owns it.
 */
#include "x_harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xharness {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll() takes a negative timeout as "wait forever". Past the deadline it
// gives 0, so a caller still picks up what is already there.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The environment of this process with the changes applied, as "NAME=value" strings.
std::vector<std::string> environment_with(const Env& changes) {
  // Keyed by name, so a change replaces the inherited value rather than adding a second entry of
  // the same name.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Split at the first '=' only, as a value may hold more of them: "A=b=c" is name "A" with
    // value "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The result points into strings, which must stay alive and unchanged until the spawn call
// returns. The null at the end is how the exec family finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts argv[0] (looked up on the PATH) with stdin from /dev/null, stdout into out_fd
// (or /dev/null when -1) and stderr inherited or silenced. Descriptors that are not
// close-on-exec stay open in the child.
pid_t spawn(std::vector<std::string> argv, const Env& env, int out_fd, bool quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    // The copy on descriptor 1 does not inherit close-on-exec, so it survives the exec while the
    // original pipe end from Child closes.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Signals that this process ignores or blocks (a test runner might) are the child's
  // defaults again: the tests send them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attr, &signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &signals);
  // Without these flags the mask and the default set stored in attr are ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> envs = environment_with(env);
  std::vector<char*> arg_ptrs = pointers(argv);
  std::vector<char*> env_ptrs = pointers(envs);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, arg_ptrs[0], &actions, &attr, arg_ptrs.data(), env_ptrs.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(err));
  return pid;
}

// Xlib's default error handler ends the program; a test would rather see the failure.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool xvfb_installed() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With no further ':' find() gives npos, which min() cuts to the size. For "a:b" the entries are
  // 0 to 1 and 2 to 3, then start becomes 4 and the loop ends.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

Xvfb::Xvfb(int width, int height) {
  // -displayfd: the server picks a free display and writes its number into the pipe,
  // whose write end the server inherits.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Only the read end is closed on exec. The write end has to stay open under the same number,
  // because that number is passed to the server as text.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  try {
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                 {}, -1, true);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // With this copy gone, a server that exits early gives end of file at once instead of using up
  // the 20 seconds.
  close(fds[1]);
  std::string number;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    char c = 0;
    // One byte at a time, up to the line break that ends the number. End of file, an error or the
    // deadline leave the loop too.
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  // The destructor does not run for a constructor that throws, so the server is stopped and reaped
  // here.
  if (number.empty()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

Child::Child(const std::vector<std::string>& argv, const Env& env) {
  int fds[2];
  // Both ends close on exec, so another child started meanwhile cannot hold the write end open and
  // delay the end of this one's output. The child itself gets its copy as descriptor 1.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  try {
    pid_ = spawn(argv, env, fds[1], false);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  out_ = fds[0];
}

Child::~Child() {
  // A set status_ means the process was already reaped. Its pid may belong to another process by
  // now and must not be signalled.
  if (!status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(out_);
}

// Does one poll and at most one read of 4096 bytes. A closed pipe also wakes poll(), and the read
// of 0 bytes then reports the end.
bool Child::fill(milliseconds timeout) {
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(out_, buf, sizeof buf);
  if (n <= 0) return false;
  buffered_.append(buf, static_cast<std::size_t>(n));
  return true;
}

// Looks in buffered_ before reading, since one read may bring several lines. An unfinished line
// stays buffered on timeout or end of output: from "ab\ncd" the first call returns "ab", the next
// nullopt, and read_all() still gives "cd".
std::optional<std::string> Child::read_line(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    if (!fill(milliseconds(remaining_ms(deadline)))) return std::nullopt;
  }
}

std::string Child::read_all(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (fill(milliseconds(remaining_ms(deadline)))) {
  }
  return std::exchange(buffered_, {});
}

// Checks every 5 ms without blocking. After a timeout the child is killed and reaped and status_
// becomes -1, so that later waits and the destructor leave the pid alone; a later wait() then
// returns -1.
std::optional<int> Child::wait(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = -1;
      return std::nullopt;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return status_;
}

int Child::wait() {
  if (!status_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
  return *status_;
}

// Defined here so that the header needs no Xlib, whose macros would reach everything that includes
// it.
struct XClient::Connection {
  Display* display = nullptr;
};

XClient::XClient(const std::string& display) : c_(std::make_unique<Connection>()) {
  // The handler is global to the process. A window may vanish between being listed and being asked
  // for its name, and that error must not end the test.
  XSetErrorHandler(ignore_x_error);
  c_->display = XOpenDisplay(display.c_str());
  if (c_->display == nullptr) throw std::runtime_error("cannot connect to X display " + display);
}

XClient::~XClient() { XCloseDisplay(c_->display); }

unsigned long XClient::find_window(const std::string& title, milliseconds timeout) {
  Display* d = c_->display;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    // Looks only at the root's direct children, where top-level windows are as long as no window
    // manager puts them in frames.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) != 0) {
      for (unsigned int i = 0; i < n && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
          // The title can be set before the window is mapped, and XGetImage in capture() needs a
          // viewable window, so the title alone is not enough.
          if (title == name && XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) {
            found = children[i];
          }
          XFree(name);
        }
      }
      if (children != nullptr) XFree(children);
    }
    // Tested after the search, so even a zero timeout looks once.
    if (found != 0 || Clock::now() >= deadline) return found;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::pair<int, int> XClient::size(unsigned long window) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(c_->display, window, &a) == 0) return {0, 0};
  return {a.width, a.height};
}

std::optional<Image> XClient::capture(unsigned long window) {
  Display* d = c_->display;
  XSync(d, False);
  const auto [w, h] = size(window);
  if (w <= 0 || h <= 0) return std::nullopt;
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  // A TrueColor visual: each channel is a run of bits given by its mask.
  const auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
    // An empty mask has no lowest set bit, and the loop below would never find one.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) ++shift;
    // The largest value the channel can hold, used to stretch it to 0 to 255. Mask 0x7c00 gives
    // shift 10 and max 31, so 31 becomes 255 and 16 becomes 131; an 8-bit channel stays as it is.
    const unsigned long max = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255UL / max);
  };
  Image out;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out.rgb[static_cast<std::size_t>(y) * w + x] = (channel(p, image->red_mask) << 16) |
                                                     (channel(p, image->green_mask) << 8) |
                                                     channel(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return out;
}

void XClient::move_resize(unsigned long window, int x, int y, int width, int height) {
  XMoveResizeWindow(c_->display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // On return the server has handled the request, but the window's owner may not have reacted to
  // it yet.
  XSync(c_->display, False);
}

void XClient::request_close(unsigned long window) {
  Display* d = c_->display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // XSendEvent only queues the request, hence the flush; nothing here waits for the window to
  // close.
  XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
}

}  // namespace xharness
