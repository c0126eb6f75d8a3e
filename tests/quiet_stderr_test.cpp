// Standard error kept off the console while the window connects: what libraries write
// there is caught, while the show's own lines still reach the console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "device/window/quiet_stderr.h"

namespace {

void write_fd(int fd, std::string_view text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string drain(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n = 0; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(QuietStderr, KeepsLibrariesOffTheConsoleButNotTheShow) {
  // The console is a pipe of the test's own for the while.
  int console[2];
  ASSERT_EQ(pipe2(console, O_NONBLOCK | O_CLOEXEC), 0);
  const int real = dup(STDERR_FILENO);
  ASSERT_GE(dup2(console[1], STDERR_FILENO), 0);
  std::string caught;
  std::string quiet_console;
  {
    device::window::QuietStderr quiet;
    write_fd(STDERR_FILENO, "Authorization required\n\n");
    device::window::write_to_console("orbiflux: the show's own line\n");
    caught = quiet.said();
    quiet_console = drain(console[0]);
  }
  write_fd(STDERR_FILENO, "after\n");
  const std::string after = drain(console[0]);
  dup2(real, STDERR_FILENO);
  close(real);
  close(console[0]);
  close(console[1]);
  EXPECT_EQ(caught, "Authorization required\n\n");
  EXPECT_EQ(quiet_console, "orbiflux: the show's own line\n");
  EXPECT_EQ(after, "after\n") << "standard error is the console again";
}

}  // namespace
