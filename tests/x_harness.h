#pragma once
// Running the window backend for real, from outside: a private X server, child processes
// with their standard output piped, and the few X client chores a test needs (find a
// window, read its pixels, resize it, ask it to close the way a window manager does).
// Shared by the window tests and the pacing benchmark.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xharness {

using std::chrono::milliseconds;

// Whether an Xvfb executable is on the PATH.
bool xvfb_installed();

// A virtual X server on a free display with one screen of the given size, 24-bit colour;
// stopped when the object goes. Throws std::runtime_error if it does not come up.
class Xvfb {
 public:
  Xvfb(int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Changes to the environment of a child: a value to set, or nullopt to remove.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A program started with standard input from /dev/null and standard output in a pipe.
// Killed if still running when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Env& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of output without its line break; nullopt at end of output or timeout.
  std::optional<std::string> read_line(milliseconds timeout);
  // All output until its end (or the timeout).
  std::string read_all(milliseconds timeout);
  // The wait status once the program has ended; nullopt if it was still running after
  // the timeout (it is then killed).
  std::optional<int> wait(milliseconds timeout);
  // Blocks until the program ends; its wait status.
  int wait();

 private:
  bool fill(milliseconds timeout);  // reads what is there; false at end of output or timeout

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
  std::optional<int> status_;
};

// Pixels as 0xRRGGBB, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// A connection to an X server.
class XClient {
 public:
  explicit XClient(const std::string& display);  // throws std::runtime_error
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // A viewable top-level window with this title, waiting up to timeout; 0 if none.
  unsigned long find_window(const std::string& title, milliseconds timeout);
  // The window's size in pixels.
  std::pair<int, int> size(unsigned long window);
  // The window's pixels as they are on the screen; it must lie wholly on the screen.
  std::optional<Image> capture(unsigned long window);
  void move_resize(unsigned long window, int x, int y, int width, int height);
  // What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
  void request_close(unsigned long window);

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};

}  // namespace xharness
