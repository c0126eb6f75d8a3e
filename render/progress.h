#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

// A one-line progress bar on a terminal: how far a run has come through the stretch of
// show time it covers, and an estimate of the time left from the pace so far. Redrawn a
// few times a second at most, each time to the terminal's width of that moment (so a
// resize takes effect at the next draw); silent when the stream is not a terminal. A
// dumb terminal (TERM dumb or unset) gets no escape sequences: the line is redrawn over
// itself after a carriage return, and erased with spaces.
class Progress {
 public:
  // The run covers show times begin_ms to end_ms; an empty stretch shows nothing.
  Progress(std::FILE* out, std::int64_t begin_ms, std::int64_t end_ms);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(std::int64_t reached_ms);
  // Removes the line, leaving the cursor where the bar began.
  void clear();

  // The line for a moment of the run, as drawn on a terminal columns wide: at most
  // columns - 1 characters, so that it never reaches the last column, where a terminal
  // may wrap it. It never shows more done than is done: the time reached is rounded
  // down, the end of the stretch and the time left up. elapsed_s is the time since the
  // run reached begin_ms. A pure function for the tests.
  static std::string line(std::int64_t reached_ms, std::int64_t begin_ms, std::int64_t end_ms, double elapsed_s,
                          int columns);

 private:
  using Clock = std::chrono::steady_clock;
  int columns() const;

  std::FILE* out_;
  std::int64_t begin_ms_;
  std::int64_t end_ms_;
  bool dumb_;
  std::size_t shown_ = 0;  // the length of the line on view, 1 for an empty one; 0 for none
  Clock::time_point started_ = Clock::now();
  Clock::time_point next_draw_ = started_;
};

}  // namespace tools
