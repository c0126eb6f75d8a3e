#pragma once
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tools {

// The path of an executable file named program in one of the folders of PATH, or "" if
// there is none.
std::string find_on_path(const std::string& program);

// A child program (ffmpeg) started from an argument vector, without a shell, that reads
// what write() sends on its standard input. Its standard error is kept in an unnamed
// temporary file, so it can never block on a full pipe, and its last line explains a
// failure. Its standard output goes to /dev/null.
class FfmpegPipe {
 public:
  FfmpegPipe() = default;
  // A child still running is told to stop and waited for, so it has let go of its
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
  // Ends the input and waits for the child. Returns true if it exited with status 0.
  bool finish();

  // A write interrupted by a signal gives up, instead of going on, once *flag is set.
  void stop_on(const volatile std::sig_atomic_t* flag) { stop_ = flag; }

  const std::string& error() const { return error_; }

 private:
  bool wait_for_child();
  bool stopped_reading(int err);
  std::string last_log_line() const;

  std::string name_;
  pid_t pid_ = -1;
  int input_ = -1;
  std::FILE* log_ = nullptr;
  std::string error_;
  const volatile std::sig_atomic_t* stop_ = nullptr;
};

}  // namespace tools
