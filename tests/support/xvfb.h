#pragma once
// A private virtual X server for the tests that look at the window from outside.
#include <memory>
#include <string>

#include "child_process.h"

namespace testing_support {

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
  pid_t pid() const { return server_->pid(); }
  // Kills the server at once, as a crash would: its socket file stays behind.
  void crash();
  // Stops the server (SIGSTOP), as a hung one: connections stay open, nothing answers.
  void stop();
  // Lets a stopped server go on (SIGCONT).
  void resume();

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

}  // namespace testing_support
