/*
 * Runs a program as a child process with chosen streams, environment, limits and working folder,
 * and collects its output and how it ended. The Child constructor prepares everything that
 * allocates memory, forks, and waits on a report pipe until the child has reached its exec or said
 * why it could not. After that pump moves bytes through the non-blocking pipes, driven by
 * read_line, ends_within and finish, and reap stores the exit status once. A pid is signalled only
 * while it has not been reaped, because afterwards the system may give the number to another
 * process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "render/ffmpeg_pipe.h"  // tools::find_on_path
#include "tests/support/rename_refusal.h"

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Less than a
// millisecond rounds down to 0.
milliseconds left_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : milliseconds(0);
}

// This process's environment with the changes made, as "NAME=value" strings.
std::vector<std::string> environment_with(const Env& changes) {
  // Keyed by name, so a change replaces the inherited value instead of adding a second entry for
  // it.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Split at the first '=', since a value may contain more of them: "A=b=c" gives A the value
    // "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos) vars[std::string(entry.substr(0, eq))] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    // A change without a value removes the variable; an empty string keeps it, set to nothing.
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) {
    std::string entry = name;
    entry.append("=").append(value);
    out.push_back(std::move(entry));
  }
  return out;
}

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged. The null pointer at the end is what execve needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A pipe whose ends are closed on exec: only what the child moves onto 0, 1 or 2 stays.
std::array<int, 2> cloexec_pipe() {
  std::array<int, 2> fds{-1, -1};
  if (pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
  return fds;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  // Marking it closed makes a second call harmless, and keeps it from closing a descriptor that
  // has since reused the number.
  fd = -1;
}

// Reads what fd has now into text; false once it is at its end (or broken).
bool read_some(int fd, std::string& text) {
  std::array<char, 65536> buf{};
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n > 0) {
      text.append(buf.data(), static_cast<std::size_t>(n));
      // A read that does not fill the buffer has emptied the pipe for now. A full one may have
      // left more, so the loop reads again; this relies on the descriptor being non-blocking.
      if (static_cast<std::size_t>(n) < buf.size()) return true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && errno == EAGAIN;
    }
  }
}

// A write to a pipe whose reader has gone raises SIGPIPE, which would end this process;
// here it is only a failed write.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_signal;
  sigset_t old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The signal is blocked for this thread only, and a failed write raises it in the thread that
  // wrote.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  const ssize_t n = write(fd, data, size);
  if (n < 0 && errno == EPIPE) {
    // The pending SIGPIPE is taken off here with a zero wait. Left pending, it would be delivered
    // as soon as the old mask is restored.
    const timespec now{};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // A descriptor that poll reports readable when the process ends. On failure this is -1, and pump
  // falls back to short waits.
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// What the child reports when it cannot get as far as the program: the step, and errno.
enum Step : int { kSetUp, kMounts, kFolder, kRenames, kUnnamed, kExec };
// Indexed by Step, so the two lists must keep the same order.
const char* const kStepText[] = {"cannot set up its standard streams or limits", "cannot enter the mount namespace",
                                 "cannot enter its working folder", "cannot make its renames with flags fail",
                                 "cannot make its unnamed files fail",
                                 "cannot run it"};

// In the forked child, before exec: only async-signal-safe calls. Failing, it reports
// the step and errno on report_fd and exits.
[[noreturn]] void become(const Launch& launch, const char* path, char* const* argv, char* const* envp,
                         const char* mounts, const std::array<int, 2>& in, const std::array<int, 2>& out,
                         const std::array<int, 2>& err, int report_fd) {
  int step = kSetUp;
  // Captures step by reference, so it reports the stage reached at the moment of failure.
  const auto fail = [report_fd, &step] {
    const std::array<int, 2> report{step, errno};
    [[maybe_unused]] const ssize_t n = write(report_fd, report.data(), sizeof report);
    // _exit leaves out the exit handlers and the flushing of stdio buffers, which are copies of
    // the parent's and would be written twice.
    _exit(127);
  };
  // Blocked and ignored signals survive an exec, so without this reset the program would inherit
  // whatever the parent had set.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_DFL);
  // Under a size limit the signal is ignored, so a write past the limit fails with EFBIG instead
  // of killing the program.
  signal(SIGXFSZ, launch.file_size_limit == RLIM_INFINITY ? SIG_DFL : SIG_IGN);
  if (launch.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{launch.file_size_limit, launch.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail();
  }
  if (launch.no_core_file) {
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0) fail();
  }
  // Only a session leader can take a controlling terminal, so setsid comes first. It also gives
  // the child its own process group, which is why setpgid is needed only in the other branch.
  if (launch.controlling_terminal) {
    if (setsid() < 0 || ioctl(launch.terminal, TIOCSCTTY, 0) != 0) fail();
  } else if (launch.own_process_group && setpgid(0, 0) != 0) {
    fail();
  }
  const auto onto = [&](int fd, int target) {
    if (dup2(fd, target) < 0) fail();
  };
  const auto null_onto = [&](int target, int mode) {
    const int fd = open("/dev/null", mode);
    if (fd < 0) fail();
    onto(fd, target);
    // If the target was closed beforehand, open may return that very number; closing it then would
    // close the stream just set up.
    if (fd != target) close(fd);
  };
  switch (launch.in) {
    case In::at_end: null_onto(STDIN_FILENO, O_RDONLY); break;
    case In::text: onto(in[0], STDIN_FILENO); break;
    case In::closed: close(STDIN_FILENO); break;
    case In::terminal: onto(launch.terminal, STDIN_FILENO); break;
  }
  switch (launch.out) {
    case Out::discarded: null_onto(STDOUT_FILENO, O_WRONLY); break;
    case Out::closed: close(STDOUT_FILENO); break;
    default: onto(out[1], STDOUT_FILENO); break;
  }
  switch (launch.err) {
    case Err::captured: onto(err[1], STDERR_FILENO); break;
    case Err::discarded: null_onto(STDERR_FILENO, O_WRONLY); break;
    case Err::terminal: onto(launch.terminal, STDERR_FILENO); break;
    case Err::inherited: break;
  }
  // Clears close-on-exec, so that this one extra descriptor reaches the program.
  if (launch.inherit_fd > STDERR_FILENO && fcntl(launch.inherit_fd, F_SETFD, 0) != 0) fail();
  step = kMounts;
  if (mounts != nullptr) {
    const int ns = open(mounts, O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNS) != 0) fail();
  }
  // The folder must come after the namespace: entering a mount namespace resets the working
  // directory, and the path has to be looked up among the new mounts.
  step = kFolder;
  if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) fail();
  step = kRenames;
  if (launch.flagged_renames_fail_with != 0 && !refuse_flagged_renames(launch.flagged_renames_fail_with)) fail();
  step = kUnnamed;
  if (launch.unnamed_files_fail_with != 0 && !refuse_unnamed_files(launch.unnamed_files_fail_with)) fail();
  step = kExec;
  // Returns only on failure. On success the report pipe closes by itself, which tells the parent
  // that the program has started.
  execve(path, argv, envp);
  fail();
  _exit(127);  // not reached: fail() exits
}

}  // namespace

std::string Result::describe() const {
  std::ostringstream s;
  s << (hung ? "hung, " : "") << (exited ? "exit status " : "killed by signal ") << status << "\nstdout: " << out
    << "\nstderr: " << err;
  return s.str();
}

Child::Child(const Launch& launch) {
  if (launch.argv.empty()) throw std::invalid_argument("Child: no program named");
  const std::string& name = launch.argv[0];
  // A name with a slash is used as it is, any other is looked up on PATH. This happens before the
  // fork, since the child may not allocate memory.
  const std::string path = name.find('/') != std::string::npos ? name : tools::find_on_path(name);
  if (path.empty()) throw std::runtime_error("cannot start " + name + ": it is not on PATH");
  std::vector<std::string> args = launch.argv;
  std::vector<std::string> env = environment_with(launch.env);
  const std::vector<char*> argv = pointers(args);
  const std::vector<char*> envp = pointers(env);
  const std::string mounts = launch.mounts_of > 0 ? "/proc/" + std::to_string(launch.mounts_of) + "/ns/mnt" : "";

  std::array<int, 2> in{-1, -1};
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  std::array<int, 2> report{-1, -1};
  try {
    if (launch.in == In::text) in = cloexec_pipe();
    if (launch.out == Out::captured || launch.out == Out::no_reader || launch.out == Out::never_read) out = cloexec_pipe();
    if (launch.err == Err::captured) err = cloexec_pipe();
    report = cloexec_pipe();
  } catch (...) {
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &report[0], &report[1]}) close_fd(*fd);
    throw;
  }

  // A reader that is gone must be gone before the child can write: closed after the exec,
  // a quick child could still fill the pipe.
  if (launch.out == Out::no_reader) close_fd(out[0]);
  pid_ = fork();
  if (pid_ == 0) {
    become(launch, path.c_str(), argv.data(), envp.data(), mounts.empty() ? nullptr : mounts.c_str(), in, out, err,
           report[1]);
  }
  // Saved at once, because the closes below may overwrite errno.
  const int fork_errno = errno;
  // The parent must drop its copies of the child's ends. While it held a write end open, reads
  // from that pipe would never come to an end, the report pipe's included.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  close_fd(report[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (pid_ < 0) {
    close_fd(report[0]);
    close_all();
    throw std::runtime_error("cannot start " + name + ": fork failed: " + std::strerror(fork_errno));
  }
  // The report pipe ends at the exec; before it, the child writes why it could not get there.
  std::array<int, 2> failed{};
  // Blocks until the child has got through its setup: 0 bytes means the exec closed the pipe, more
  // means a step and an errno were sent.
  ssize_t n = 0;
  while ((n = read(report[0], failed.data(), sizeof failed)) < 0 && errno == EINTR) {
  }
  close_fd(report[0]);
  if (n > 0) {
    // A constructor that throws runs no destructor, so the child is collected and the pipes are
    // closed here.
    reap(true);
    pid_ = -1;
    close_all();
    const std::string what = failed[0] >= kSetUp && failed[0] <= kExec ? kStepText[failed[0]] : "failed";
    throw std::runtime_error("cannot start " + path + ": " + what + ": " + std::strerror(failed[1]));
  }

  pidfd_ = open_pidfd(pid_);
  // The read end stays open but is hidden from pump. The child gets no SIGPIPE; it blocks once the
  // pipe is full.
  if (launch.out == Out::never_read) held_ = std::exchange(out_, -1);
  if (in_ >= 0) {
    input_ = launch.input;
    fcntl(in_, F_SETFL, O_NONBLOCK);
    // With nothing to send, closing now lets the child see the end of its input at once.
    if (input_.empty()) close_fd(in_);
  }
  for (const int fd : {out_, err_}) {
    if (fd >= 0) fcntl(fd, F_SETFL, O_NONBLOCK);
  }
}

Child::~Child() {
  if (pid_ > 0 && !wait_status_) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  close_all();
}

void Child::close_all() {
  for (int* fd : {&pidfd_, &in_, &out_, &err_, &held_}) close_fd(*fd);
}

// Collects the child at most once and remembers the status, so later calls answer true without
// waiting again. Without blocking, false means that it is still running.
bool Child::reap(bool block) {
  if (wait_status_) return true;
  int status = 0;
  rusage usage{};
  pid_t got = 0;
  while ((got = wait4(pid_, &status, block ? 0 : WNOHANG, &usage)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return false;
  wait_status_ = status;
  result_.max_rss_kb = usage.ru_maxrss;
  return true;
}

bool Child::running() { return pid_ > 0 && !reap(false); }

void Child::signal(int sig) {
  // running() collects a child that has ended, so the signal cannot go to a stranger with the same
  // pid. One that ends after the check stays a zombie and keeps its number.
  if (running()) kill(pid_, sig);
}

// A signal is sent at once but takes effect when the child next runs: its state in /proc
// says when it has.
bool Child::becomes_stopped(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    // process_stat begins with the state letter, and T stands for stopped.
    if (process_stat(pid_).starts_with('T')) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// One round of waiting and moving bytes. False means there was nothing to wait for or poll failed;
// true does not promise that any data came.
bool Child::pump(milliseconds timeout, bool watch_end) {
  std::array<pollfd, 4> fds{};
  std::size_t n = 0;
  if (in_ >= 0) fds[n++] = {in_, POLLOUT, 0};
  if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  if (watch_end && pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
  // With watch_end set and no descriptors left, the poll below simply sleeps for its timeout.
  if (n == 0 && !watch_end) return false;
  // Without a pidfd the end of the child is looked for every few milliseconds.
  const int wait_ms = static_cast<int>(watch_end && pidfd_ < 0 ? std::min<long long>(timeout.count(), 2)
                                                               : timeout.count());
  if (poll(fds.data(), n, wait_ms) < 0 && errno != EINTR) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const pollfd& p = fds[i];
    // An interrupted poll leaves every revents at 0, so the loop then does nothing. The pidfd
    // matches no branch below: it only wakes the poll, and the caller reaps.
    if (p.revents == 0) continue;
    if (p.fd == in_) {
      const ssize_t sent = write_without_sigpipe(in_, input_.data() + input_sent_, input_.size() - input_sent_);
      if (sent > 0) input_sent_ += static_cast<std::size_t>(sent);
      // Closing after the last byte gives the child its end of input. A full pipe (EAGAIN) keeps
      // the rest for the next round, while other errors give it up.
      if ((sent < 0 && errno != EAGAIN) || input_sent_ == input_.size()) close_fd(in_);
    } else if (p.fd == out_) {
      if (!read_some(out_, result_.out)) close_fd(out_);
    } else if (p.fd == err_) {
      if (!read_some(err_, result_.err)) close_fd(err_);
    }
  }
  return true;
}

std::optional<std::string> Child::read_line(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // The line is removed from the collected output, so finish returns only what was not read this
    // way. On a timeout an unfinished line stays there for the next call.
    const auto nl = result_.out.find('\n');
    if (nl != std::string::npos) {
      std::string line = result_.out.substr(0, nl);
      result_.out.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0 || Clock::now() >= deadline) return std::nullopt;
    if (!pump(left_until(deadline), false)) return std::nullopt;
  }
}

bool Child::ends_within(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!reap(false)) {
    if (Clock::now() >= deadline) return false;
    // Pumping while waiting keeps the child from blocking on a full pipe and so never ending.
    pump(left_until(deadline), true);
  }
  return true;
}

Result Child::finish(milliseconds timeout) {
  if (pid_ <= 0) return result_;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!reap(false)) {
    if (Clock::now() >= deadline) {
      // Past the deadline the child is killed and collected. The result then carries hung along
      // with the status.
      kill(pid_, SIGKILL);
      reap(true);
      result_.hung = true;
      break;
    }
    pump(left_until(deadline), true);
  }
  // What it wrote before it ended is all in the pipes by now.
  if (out_ >= 0) read_some(out_, result_.out);
  if (err_ >= 0) read_some(err_, result_.err);
  close_all();
  pid_ = -1;
  const int status = *wait_status_;
  result_.exited = WIFEXITED(status);
  result_.status = result_.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return std::move(result_);
}

Result run(const Launch& launch, milliseconds timeout) { return Child(launch).finish(timeout); }

// The name is in parentheses and may hold any character, ')' and spaces too, so the
// fields start after the last ')'.
std::string process_stat(pid_t pid) {
  // For a process that is gone the file cannot be opened, and the result is an empty string.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // From "42 (a) b) S 1" this leaves "S 1": the last ')' and the space after it are skipped.
  const auto paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat.substr(paren + 2) : std::string();
}

std::string asan_without_leak_check() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Appended last, so that it overrides a detect_leaks setting already in the variable.
  return std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
}

}  // namespace testing_support
