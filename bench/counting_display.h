#pragma once
// What the pacing programs (bench/pacing on Linux, win32_pacing under wine) put between
// the show and the platform's display: it counts the waits made through it, the time
// spent in them and how late each ended, until the waits add up to the sample asked for.
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "device/display.h"

namespace bench {

// Thrown out of a wait when the part of the show to be measured is over.
struct SampleOver {};

class CountingDisplay final : public device::Display {
 public:
  // sample_ms 0: every wait of the show.
  CountingDisplay(std::unique_ptr<device::Display> inner, std::int64_t sample_ms)
      : inner_(std::move(inner)), sample_ms_(sample_ms) {}
  GraphResult open() override { return inner_->open(); }
  bool delay(const device::Canvas& canvas, int ms) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t = Clock::now();
    const bool open = inner_->delay(canvas, ms);
    const double took_ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    if (!counting) return open;
    waited_ms += ms;
    ++delays;
    in_waits_ms += took_ms;
    late_ms.push_back(took_ms - ms);
    if (sample_ms_ > 0 && waited_ms >= sample_ms_) {
      counting = false;
      throw SampleOver{};
    }
    return open;
  }
  void close() override { inner_->close(); }

  bool counting = true;
  std::int64_t waited_ms = 0;  // asked for
  std::int64_t delays = 0;
  double in_waits_ms = 0;      // spent in them
  std::vector<double> late_ms;

 private:
  std::unique_ptr<device::Display> inner_;
  std::int64_t sample_ms_;
};

}  // namespace bench
