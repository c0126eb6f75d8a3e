#pragma once
// A pseudo-terminal for a child's standard input (Launch::in = In::terminal), to see
// what a program leaves of a terminal: its settings, and input it did not read.
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>

namespace testing_support {

class Terminal {
 public:
  Terminal();  // throws std::runtime_error
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The descriptor for the child (Launch::terminal).
  int child_side() const { return slave_; }
  // Its settings now.
  termios settings() const;
  // Whether it echoes and reads whole lines, as a shell's prompt has it.
  bool cooked() const;
  // Waits up to timeout for it to be cooked or not, as asked; true when it is.
  bool becomes(bool cooked, std::chrono::milliseconds timeout) const;
  // What a user types: the bytes reach the child's side as input.
  void type(std::string_view bytes) const;
  // The input nobody has read, as the next program on the terminal would get it.
  // Leaves the terminal's settings as it found them.
  std::string unread() const;

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace testing_support
