#pragma once
#include <string>
#include <string_view>

namespace device::window {

// While one lives, what the process writes to standard error goes into a pipe of its
// own instead of to the console: libraries that fail to connect to a display say why
// there in their own words (libxcb writes an X server's refusal to descriptor 2 itself),
// and after a failed start-up the console must hold the show's texts alone. The show's
// own lines meanwhile still reach the console through write_to_console. One at a time;
// where the descriptors cannot be had, standard error stays as it was.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // What was written to standard error since the last call, up to what the pipe holds
  // (64 KiB on Linux; a writer past that loses the rest rather than waiting).
  std::string said() const;

 private:
  int read_ = -1;  // the pipe's other end, while quiet
};

// Writes text, whole, to the console's standard error, also while a QuietStderr holds
// it; from any thread.
void write_to_console(std::string_view text);

}  // namespace device::window
