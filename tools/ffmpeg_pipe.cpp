/*
 * Runs a child program fed through a pipe and turns its end into one error message. start() sets
 * up the descriptors and spawns, write() sends the data, and finish() closes the input and
 * collects the exit status. A failed write other than an interrupted one also ends in
 * wait_for_child(), because the child's last log line says more than the errno. That method resets
 * input_ and pid_ to -1, which is how later calls and the destructor know that nothing is left to
 * close or reap.
 */
#include "ffmpeg_pipe.h"

#include "fd_writer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tools {
namespace {

// Moves fd to a number above the standard ones and fd 3, so that a dup2 onto 0 to 3 in
// the child is never a no-op that keeps the close-on-exec flag.
int moved_high(int fd) {
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

// Has no destructor, so each way out of start() must close the ends it does not keep. Closing
// resets the number, which makes a second call harmless.
struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = moved_high(fds[0]);
    write = moved_high(fds[1]);
    return read >= 0 && write >= 0;
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

}  // namespace

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string folders = path;
  std::size_t begin = 0;
  // The <= lets an empty last entry count: in "/bin:" begin reaches 5, the size, and the current
  // folder is tried.
  while (begin <= folders.size()) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    // An empty entry means the current folder.
    std::string candidate = end > begin ? folders.substr(begin, end - begin) : ".";
    candidate.append("/").append(program);
    struct stat st {};
    // Folders usually pass the X_OK test as well, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    begin = end + 1;
  }
  return {};
}

FfmpegPipe::~FfmpegPipe() {
  if (input_ >= 0) ::close(input_);
  if (pid_ > 0) {
    // pid_ is positive only while the child has not been reaped, so the signal cannot reach a
    // stranger.
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (log_ != nullptr) std::fclose(log_);
}

bool FfmpegPipe::start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& extra_input) {
  name_ = args.empty() ? program : args[0];
  log_ = std::tmpfile();
  if (log_ == nullptr) {
    error_ = "cannot start " + name_ + ": cannot create a temporary file for its messages: " + std::strerror(errno);
    return false;
  }
  Pipe frames;
  Pipe extra;
  if (!frames.open() || (!extra_input.empty() && !extra.open())) {
    error_ = "cannot start " + name_ + ": cannot create a pipe: " + std::strerror(errno);
    frames.close_read(), frames.close_write(), extra.close_read(), extra.close_write();
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies on 0, 2 and 3 lose close-on-exec while the pipe ends themselves keep it. The child
  // thus never holds a write end, which would keep it from seeing the end of its own input.
  posix_spawn_file_actions_adddup2(&actions, frames.read, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(log_), 2);
  if (extra.read >= 0) posix_spawn_file_actions_adddup2(&actions, extra.read, 3);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // No PATH search here, so program must be a path, such as find_on_path() returns. The error
  // comes back as the result, not in errno.
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept a read end, writing to a dead child would fill the pipe and block instead
  // of failing.
  frames.close_read();
  extra.close_read();
  if (rc != 0) {
    pid_ = -1;
    frames.close_write();
    extra.close_write();
    error_ = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  input_ = frames.write;
  if (extra.write >= 0) {
    // Small enough for the pipe's buffer, so this never waits for the child.
    const bool ok = write_fully(extra.write, extra_input.data(), extra_input.size(), nullptr);
    // Gives the child its end of file on descriptor 3.
    extra.close_write();
    if (!ok) return stopped_reading(errno);
  }
  return true;
}

bool FfmpegPipe::write(const void* data, std::size_t size) {
  if (input_ < 0) return stopped_reading(EPIPE);
  if (write_fully(input_, data, size, stop_)) return true;
  // An interrupted write leaves the child running and the input open; finish() or the destructor
  // ends them.
  if (errno == EINTR) {
    error_ = "interrupted";
    return false;
  }
  return stopped_reading(errno);
}

bool FfmpegPipe::stopped_reading(int err) {
  // The child has ended or is about to; what it says is the reason.
  if (wait_for_child()) error_ = "cannot send frames to " + name_ + ": " + std::strerror(err);
  return false;
}

bool FfmpegPipe::finish() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  return wait_for_child();
}

bool FfmpegPipe::wait_for_child() {
  // Must come before the wait: a child that reads to the end of its input would otherwise never
  // exit.
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  // Nothing left to wait for, so the answer is whether an error was recorded earlier.
  if (pid_ <= 0) return error_.empty();
  int status = 0;
  pid_t got = 0;
  while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (got < 0) {
    error_ = "cannot wait for " + name_ + ": " + std::strerror(errno);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "killed by signal " + std::to_string(WTERMSIG(status));
  const std::string said = last_log_line();
  error_ = name_ + " failed (" + how + ")" + (said.empty() ? std::string() : ": " + said);
  return false;
}

std::string FfmpegPipe::last_log_line() const {
  if (log_ == nullptr) return {};
  // The last few kilobytes hold the last line, however much came before.
  std::fflush(log_);
  const int fd = fileno(log_);
  // The child's standard error shares this file offset, so moving it is harmless only because the
  // child has ended by now.
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return {};
  // For a log of 10000 bytes, reading starts at 5904.
  const off_t from = size > 4096 ? size - 4096 : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), from);
  if (n <= 0) return {};
  text.resize(static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A carriage return also starts a new line, as progress displays overwrite themselves with it:
  // "a\rb\n" gives "b".
  const std::size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace tools
