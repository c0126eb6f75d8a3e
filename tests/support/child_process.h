#pragma once
// Runs a program as a child process, for the tests and benchmarks that look at our
// programs from outside: its environment changed, each of its standard streams set up
// as the case needs, what it writes collected while it runs (so a full pipe never stops
// it), and a hang guard that kills it.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using std::chrono::milliseconds;

// How long a child may take before it is taken for hung and killed: far beyond what any
// case needs.
inline constexpr milliseconds kHangGuard{300'000};

// Changes to a child's environment: a value to set, or nullopt to remove the variable.
using Env = std::map<std::string, std::optional<std::string>>;

// Standard input.
enum class In {
  at_end,    // /dev/null: at its end from the start
  text,      // a pipe that holds Launch::input, then ends
  closed,    // no descriptor 0 at all
  terminal,  // Launch::terminal, a terminal's descriptor (terminal.h)
};

// Standard output.
enum class Out {
  captured,    // a pipe, read while the child runs (read_line, Result::out)
  discarded,   // /dev/null
  closed,      // no descriptor 1 at all
  no_reader,   // a pipe whose reader is gone before the child starts: a write fails (EPIPE)
  never_read,  // a pipe held open but never read: a write blocks once the pipe is full
};

// Standard error.
enum class Err {
  captured,   // a pipe, read while the child runs (Result::err)
  inherited,  // this process's
  discarded,  // /dev/null
  terminal,   // Launch::terminal
};

struct Launch {
  std::vector<std::string> argv;  // argv[0] a path, or a name looked up on this process's PATH
  Env env;
  In in = In::at_end;
  std::string input;  // with In::text
  int terminal = -1;  // with In::terminal, Err::terminal or controlling_terminal
  Out out = Out::captured;
  Err err = Err::captured;
  std::string folder;  // the working folder; empty for this process's
  // RLIMIT_FSIZE: writes past it fail with EFBIG (SIGXFSZ is ignored then), as on a full disk.
  rlim_t file_size_limit = RLIM_INFINITY;
  int inherit_fd = -1;  // a descriptor beyond the three that the child keeps open
  // A process group of its own, as a shell puts each job in: a stop signal then stops
  // it even where this process's group is orphaned.
  bool own_process_group = false;
  // A session of its own with Launch::terminal as its controlling terminal, as a terminal
  // emulator starts a shell: it is the terminal's foreground process group then, which
  // gets SIGWINCH when the window's size changes. Its process group is its own too.
  bool controlling_terminal = false;
  bool no_core_file = false;  // RLIMIT_CORE 0: a signal that dumps core leaves no file
  // Not 0: renameat2 with a flag (RENAME_NOREPLACE, RENAME_EXCHANGE) fails with this errno
  // in the child, as where the system has no such renames; a plain rename works. See
  // rename_refusal.h, and flagged_renames_can_fail() for whether it works here.
  int flagged_renames_fail_with = 0;
  // Not -1: the child sees the mounts of this process's mount namespace, not this one's
  // (an overlay mount of a test's own, overlay.h), from before it enters Launch::folder.
  pid_t mounts_of = -1;
  // Not 0: an open with O_TMPFILE fails with this errno in the child, as on a file system
  // without unnamed files (rename_refusal.h, unnamed_files_can_fail()).
  int unnamed_files_fail_with = 0;
};

struct Result {
  bool hung = false;    // still running when the time was up, so killed
  bool exited = false;  // it exited, rather than a signal ending it
  int status = -1;      // its exit status, or the signal that ended it
  std::string out;      // standard output not returned by read_line, when captured
  std::string err;      // standard error, when captured
  long max_rss_kb = 0;  // its peak resident set, and its waited-for children's

  // The status as a shell reports it: the exit status, or 128 + the signal.
  int shell_status() const { return exited ? status : 128 + status; }
  // How it ended and what it wrote, for a failure message.
  std::string describe() const;
};

// A running child. Every signal's handling and mask are the defaults in it, whatever this
// process has (a test runner may ignore some), as a shell would start it. A child still
// running when the object goes is killed.
class Child {
 public:
  // Throws std::runtime_error if the program cannot be started.
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Its process id while it runs (for /proc); -1 once finished.
  pid_t pid() const { return pid_; }
  // Whether it has not ended yet.
  bool running();
  // Sends it sig, unless it has ended.
  void signal(int sig);
  // Waits until it is stopped (by SIGSTOP, say), up to timeout; false if it was not.
  bool becomes_stopped(milliseconds timeout);
  // The next line of standard output without its line break; nullopt at the end of the
  // output or when the time is up.
  std::optional<std::string> read_line(milliseconds timeout);
  // Waits until it ends, up to timeout, reading what it writes meanwhile; false if it
  // is still running then.
  bool ends_within(milliseconds timeout);
  // Waits until it ends, up to timeout (then kills it: Result::hung), and collects what
  // it wrote. Call once.
  Result finish(milliseconds timeout = kHangGuard);

 private:
  // Feeds input and reads output for up to timeout; watch_end also returns once the
  // child has ended. False when there is nothing left to wait for.
  bool pump(milliseconds timeout, bool watch_end);
  bool reap(bool block);
  void close_all();

  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the child has ended; -1 where the system has none
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  int held_ = -1;  // Out::never_read: the reader that never reads
  std::string input_;
  std::size_t input_sent_ = 0;
  std::optional<int> wait_status_;
  Result result_;
};

// This process's ASAN_OPTIONS with LeakSanitizer off, for a child that plays the show in
// its window. Memory errors end a sanitized show all the same, but its leaks are
// valgrind's to find (tests/valgrind.supp): the GL drivers that the window's video
// drivers load hold some until exit and are unloaded by then, so LeakSanitizer cannot
// tell whose they are.
std::string asan_without_leak_check();

// The fields of /proc/PID/stat after the program's name, the state letter first (R, S,
// T for stopped, ...); empty if the process is gone.
std::string process_stat(pid_t pid);

// Starts the program, waits for its end and returns what it did.
Result run(const Launch& launch, milliseconds timeout = kHangGuard);

}  // namespace testing_support
