#pragma once
// A pseudo-terminal for a child (Launch::terminal), to see what a program does with a
// terminal: the settings it leaves, the input it does not read, what it writes there and
// how it follows a change of the window's size. What is written to it is read as it
// comes, so a program never waits on a full terminal.
#include <termios.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

class Terminal {
 public:
  Terminal();  // throws std::runtime_error
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The child's side: its descriptor (Launch::terminal), and its name for a program
  // that opens it itself.
  int child_side() const { return slave_; }
  const std::string& path() const { return path_; }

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

  // Everything written to it so far: what programs wrote there, and the echo of what was
  // typed. A write that has returned is in it.
  std::string written();
  // Waits up to timeout for text to turn up in what is written; true once it has.
  bool shows(std::string_view text, std::chrono::milliseconds timeout);
  // Sets the window's size, as a terminal emulator does when its window is resized: the
  // terminal's foreground process group gets SIGWINCH. Returns how far written() had got
  // once the size was set: whatever starts past that was written after the change.
  std::size_t set_size(unsigned short rows, unsigned short columns);

 private:
  void read_while_open();  // the reader thread's loop
  // Reads whatever the terminal holds into written_, with mutex_ held; false once
  // reading fails for good.
  bool drain();
  void close_all();

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::array<int, 2> stop_{-1, -1};  // a pipe: a byte on it ends the reader thread
  std::mutex mutex_;
  std::condition_variable more_;  // notified when written_ grows
  std::string written_;
  std::thread reader_;
};

}  // namespace testing_support
