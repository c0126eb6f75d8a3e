#pragma once
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/types.h>

#include "render/message_tail.h"

namespace tools {

// The path of an executable file named program in one of the folders of PATH (where
// PATH is not set, of the system's default path, as execvp), or "" if there is none.
std::string find_on_path(const std::string& program);

// A child program (ffmpeg) started from an argument vector, without a shell, that reads
// what write() sends on its standard input and writes one output file. Its standard
// error comes back through a pipe that is read whenever this waits for the child, so
// the child never blocks on it, and only its last few kilobytes are kept: the last line
// explains a failure. Its standard output goes to /dev/null. It runs in a process group
// of its own, so a terminal's Ctrl+C reaches this program alone, which then stops it.
//
// Every wait (for the child to read, or to end) wakes up for a signal and gives up once
// the stop flag is set: the child is then told to stop with SIGTERM and killed with
// SIGKILL if it has not ended after a short grace. The program must ignore SIGPIPE.
class FfmpegPipe {
 public:
  static constexpr std::chrono::milliseconds kGrace{1000};

  FfmpegPipe() = default;
  // A child still running is stopped as above and waited for, so it has let go of its
  // output file before the caller removes that.
  ~FfmpegPipe();
  FfmpegPipe(const FfmpegPipe&) = delete;
  FfmpegPipe& operator=(const FfmpegPipe&) = delete;

  // Starts program with args (args[0] is the name it sees). extra_input, if not empty,
  // is what the child reads on file descriptor 3 (at most 64 KB: it is written before
  // any frame). Returns false and sets error() on failure.
  bool start(const std::string& program, const std::vector<std::string>& args, const std::string& extra_input = {});
  // Sends size bytes. On failure returns false and error() says why, with the child's
  // exit status and last line if it has ended.
  bool write(const void* data, std::size_t size);
  // Ends the input and waits for the child. Returns true if it exited with status 0 and
  // left something at output_path: an empty or missing file there is a failure that the
  // child did not report. A device or a pipe at output_path is taken as written.
  bool finish(const std::string& output_path);

  // The waits give up once *flag is set (by a signal handler installed without
  // SA_RESTART, so that the signal also breaks the wait it arrives in).
  void stop_on(const volatile std::sig_atomic_t* flag) { stop_ = flag; }

  const std::string& error() const { return error_; }

 private:
  bool stop_requested() const { return stop_ != nullptr && *stop_ != 0; }
  bool interrupted();
  // Waits up to timeout for the log to be readable (and for *extra, if given, to be
  // ready), reading what the child wrote; false if poll failed.
  bool wait_for_events(pollfd* extra, std::chrono::milliseconds timeout);
  void read_log();
  bool reap(bool block);
  bool wait_for_exit();
  bool stopped_reading();
  void terminate();
  bool exited_well();

  std::string name_;
  std::string program_;
  pid_t pid_ = -1;
  int status_ = 0;  // the wait status, once reaped
  int input_ = -1;
  int log_ = -1;
  int pidfd_ = -1;  // readable once the child has ended; -1 where the system has none
  MessageTail messages_;
  std::string error_;
  const volatile std::sig_atomic_t* stop_ = nullptr;
};

}  // namespace tools
