#include "render/ffmpeg_pipe.h"

#include "common/fd_writer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tools {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The longest a wait sleeps before it looks at the stop flag again: a signal that
// arrives just before a wait begins does not break it.
constexpr milliseconds kRecheck{100};
// Where there is no pidfd to wake a wait when the child ends, how often it looks.
constexpr milliseconds kExitPoll{10};
// How much of the child's messages one wait reads at most, so that a child that writes
// without end cannot keep this from its other work.
constexpr std::size_t kLogReadPerWait = std::size_t{64} * 1024;

// Why a call failed, and the fix when the fault is this program's own limit.
std::string reason(int err) {
  std::string text = std::strerror(err);
  if (err == EMFILE) text += " (raise the limit on open files, ulimit -n)";
  return text;
}

// A descriptor on 0 to 3 moved above them, so that a dup2 onto 0 to 3 in the child is
// never a no-op that keeps the close-on-exec flag. -1 with errno set on failure.
int above_stdio(int fd) {
  if (fd > 3) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 4);
  // F_DUPFD says EINVAL, not EMFILE, when the limit on open files is 4 or less.
  const int err = moved < 0 && errno == EINVAL ? EMFILE : errno;
  ::close(fd);
  errno = err;
  return moved;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() = default;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = above_stdio(fds[0]);
    if (read < 0) {
      const int err = errno;
      ::close(fds[1]);
      errno = err;
      return false;
    }
    write = above_stdio(fds[1]);
    return write >= 0;
  }
  static int release(int& fd) {
    const int released = fd;
    fd = -1;
    return released;
  }
};

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The folders to look in: PATH's, or where PATH is not set the system's default, as
// execvp looks (confstr's _CS_PATH, /bin:/usr/bin on glibc).
std::string search_path() {
  if (const char* path = std::getenv("PATH")) return path;
  std::string folders(confstr(_CS_PATH, nullptr, 0), '\0');
  if (folders.empty()) return "/bin:/usr/bin";
  confstr(_CS_PATH, folders.data(), folders.size());
  folders.pop_back();  // the terminating null
  return folders;
}

}  // namespace

std::string find_on_path(const std::string& program) {
  const std::string folders = search_path();
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    // An empty entry means the current folder.
    std::string candidate = end > begin ? folders.substr(begin, end - begin) : ".";
    candidate.append("/").append(program);
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    begin = end + 1;
  }
  return {};
}

FfmpegPipe::~FfmpegPipe() {
  terminate();
  close_fd(input_);
  close_fd(log_);
  close_fd(pidfd_);
}

bool FfmpegPipe::start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& extra_input) {
  name_ = args.empty() ? program : args[0];
  program_ = program;
  Pipe frames;
  Pipe log;
  Pipe extra;
  if (!frames.open() || !log.open() || (!extra_input.empty() && !extra.open())) {
    error_ = "cannot start " + name_ + ": cannot create a pipe: " + reason(errno);
    return false;
  }
  // A frame in a few writes rather than in dozens; the default size works as well.
  fcntl(frames.write, F_SETPIPE_SZ, 1 << 20);
  set_nonblocking(frames.write);
  set_nonblocking(log.read);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, frames.read, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log.write, 2);
  if (extra.read >= 0) posix_spawn_file_actions_adddup2(&actions, extra.read, 3);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing else of this program's, such as the output files it has open, goes along.
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
#endif
  // Every signal at its default and none blocked, as a shell would start it, whatever
  // this program ignores (SIGPIPE); its own group, so a terminal's Ctrl+C is ours alone.
  // Only SIGXFSZ stays ignored, as it is here: past a file size limit ffmpeg's write
  // then fails with the system's reason, which its last line gives, instead of killing it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    error_ = "cannot start " + program + ": " + reason(rc);
    return false;
  }
  pid_ = pid;
  input_ = Pipe::release(frames.write);
  log_ = Pipe::release(log.read);
  // Without one (an old kernel) the waits look for the child's end every few milliseconds.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (extra.write >= 0) {
    // Small enough for the pipe's buffer, so this never waits for the child.
    const bool ok = write_fully(extra.write, extra_input.data(), extra_input.size(), nullptr);
    close_fd(extra.write);
    if (!ok) return stopped_reading();
  }
  return true;
}

bool FfmpegPipe::write(const void* data, std::size_t size) {
  if (input_ < 0) return stopped_reading();
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    if (stop_requested()) return interrupted();
    const ssize_t n = ::write(input_, next, size);
    if (n >= 0) {
      next += n;
      size -= static_cast<std::size_t>(n);
    } else if (errno == EAGAIN) {
      // The child is busy: read what it says meanwhile, so it cannot block on that.
      pollfd writable{input_, POLLOUT, 0};
      if (!wait_for_events(&writable, kRecheck)) return false;
    } else if (errno != EINTR) {
      return stopped_reading();
    }
  }
  return true;
}

bool FfmpegPipe::finish(const std::string& output_path) {
  close_fd(input_);
  if (!wait_for_exit()) return false;
  struct stat st {};
  if (stat(output_path.c_str(), &st) != 0) {
    error_ = program_ + " exited with status 0 but made no output file; check that it is a working ffmpeg";
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    error_ = program_ + " exited with status 0 but wrote nothing; check that it is a working ffmpeg";
    return false;
  }
  return true;
}

bool FfmpegPipe::interrupted() {
  terminate();
  error_ = "interrupted";
  return false;
}

bool FfmpegPipe::wait_for_events(pollfd* extra, milliseconds timeout) {
  pollfd fds[2] = {{log_, POLLIN, 0}, extra != nullptr ? *extra : pollfd{-1, 0, 0}};
  const int n = poll(fds, 2, static_cast<int>(timeout.count()));
  if (n < 0 && errno != EINTR) {
    error_ = "cannot wait for " + name_ + ": " + reason(errno);
    return false;
  }
  if (n > 0 && fds[0].revents != 0) read_log();
  if (extra != nullptr) extra->revents = n > 0 ? fds[1].revents : 0;
  return true;
}

void FfmpegPipe::read_log() {
  char buffer[4096];
  for (std::size_t got = 0; log_ >= 0 && got < kLogReadPerWait;) {
    const ssize_t n = ::read(log_, buffer, sizeof buffer);
    if (n > 0) {
      messages_.append(buffer, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else if (n == 0 || errno != EINTR) {
      close_fd(log_);  // every writer is gone
    }
  }
}

bool FfmpegPipe::reap(bool block) {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t got = 0;
  while ((got = waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == 0) return false;
  if (got < 0) {
    error_ = "cannot wait for " + name_ + ": " + reason(errno);
    status = 0;
  }
  pid_ = -1;
  status_ = status;
  close_fd(pidfd_);
  return true;
}

bool FfmpegPipe::wait_for_exit() {
  while (!reap(false)) {
    if (stop_requested()) return interrupted();
    pollfd ended{pidfd_, POLLIN, 0};
    if (!wait_for_events(&ended, pidfd_ >= 0 ? kRecheck : kExitPoll)) {
      terminate();
      return false;
    }
  }
  // What it wrote just before it ended.
  read_log();
  return exited_well();
}

bool FfmpegPipe::stopped_reading() {
  // The child has closed its input: it has ended or is about to, and what it says is
  // the reason.
  close_fd(input_);
  if (!wait_for_exit()) return false;
  error_ = name_ + " exited with status 0 before it had read every frame";
  return false;
}

void FfmpegPipe::terminate() {
  if (pid_ <= 0) return;
  const pid_t group = pid_;
  close_fd(input_);
  kill(-group, SIGTERM);
  const Clock::time_point deadline = Clock::now() + kGrace;
  while (!reap(false)) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill(-group, SIGKILL);
      reap(true);
      break;
    }
    pollfd ended{pidfd_, POLLIN, 0};
    wait_for_events(&ended, std::min(left + milliseconds(1), pidfd_ >= 0 ? kRecheck : kExitPoll));
  }
  // Whatever else it started in its group goes with it.
  kill(-group, SIGKILL);
}

bool FfmpegPipe::exited_well() {
  if (!error_.empty()) return false;
  if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) return true;
  const std::string how = WIFEXITED(status_) ? "exit status " + std::to_string(WEXITSTATUS(status_))
                                             : "killed by signal " + std::to_string(WTERMSIG(status_));
  const std::string said = messages_.last_line();
  error_ = name_ + " failed (" + how + ")" + (said.empty() ? std::string() : ": " + said);
  return false;
}

}  // namespace tools
