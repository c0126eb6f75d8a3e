#pragma once
// A private virtual X server for the tests that look at the window from outside.
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Whether an Xvfb executable is on the PATH.
bool xvfb_installed();

// Who the server lets in: any local client, or only those that present its cookie, as
// a desktop's X server admits its user's programs alone.
enum class XAccess { anyone, cookie };

// A virtual X server on a free display with one screen of the given size, 24-bit colour;
// stopped when the object goes. Throws std::runtime_error if it does not come up.
class Xvfb {
 public:
  Xvfb(int width, int height, XAccess access = XAccess::anyone);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  // With XAccess::cookie, an authority file that holds the cookie (for XAUTHORITY).
  std::string cookie_file() const;
  pid_t pid() const { return server_->pid(); }
  // Kills the server at once, as a crash would: its socket file stays behind.
  void crash();
  // Stops the server (SIGSTOP), as a hung one: connections stay open, nothing answers.
  void stop();
  // Lets a stopped server go on (SIGCONT).
  void resume();

 private:
  std::unique_ptr<TempDir> folder_;  // the cookie's, with XAccess::cookie
  std::unique_ptr<Child> server_;
  std::string display_;
};

}  // namespace testing_support
