#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

// A one-line progress bar on a terminal: the show time reached out of the show time to
// reach, and an estimate of the time left from the pace so far. Redrawn a few times a
// second at most; silent when the stream is not a terminal.
class Progress {
 public:
  // total_ms 0 or less shows nothing.
  Progress(std::FILE* out, std::int64_t total_ms);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(std::int64_t reached_ms);
  // Removes the line, leaving the cursor where the bar began.
  void clear();

  // The bar for a moment of the run, as drawn: a pure function for the tests.
  static std::string line(std::int64_t reached_ms, std::int64_t total_ms, double elapsed_s);

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  std::int64_t total_ms_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point next_draw_ = start_;
};

}  // namespace tools
