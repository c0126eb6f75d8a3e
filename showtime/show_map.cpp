#include "showtime/show_map.h"

#include <algorithm>
#include <memory>

#include "device/tool_controls.h"
#include "device/display.h"
#include "ORBIFLUX/orbiflux.h"

namespace showtime {
namespace {

// How long Page Up at the start of a chapter still counts as at its start.
constexpr std::int64_t kChapterGraceMs = 1000;

// The waits on view, and the calls counted as the trace counts them.
class WaitRecorder final : public device::FrameSink, public device::TraceSink {
 public:
  explicit WaitRecorder(std::vector<Wait>& waits) : waits_(waits) {}
  void on_delay(const device::Canvas& /*canvas*/, std::int64_t start_ms, int ms) override {
    if (ms > 0) waits_.push_back({start_ms, ms, calls_});
  }
  void call(std::string_view /*line*/, const device::CallSource& /*from*/) override { ++calls_; }
  std::int64_t calls() const { return calls_; }

 private:
  std::vector<Wait>& waits_;
  std::int64_t calls_ = 0;
};

}  // namespace

ShowMap ShowMap::of_show() {
  ShowMap map;
  WaitRecorder recorder(map.waits_);
  auto display = std::make_unique<device::HeadlessDisplay>(&recorder);
  const device::HeadlessDisplay& clock = *display;
  device::install_display(std::move(display));
  run_show({.opened =
                [&] {
#if ORBIFLUX_EXPLAIN
                  // The calls are counted for the panel and the call stop: each call's
                  // trace line is made for it. A build without them spares that time.
                  device::set_trace(&recorder);
#endif
                },
            .step =
                [&](const Vaihe& vaihe) {
                  map.chapters_.push_back({vaihe.nimi, clock.now_ms()});
                  map.states_.push_back(device::DeviceState::of_device());
                  map.calls_before_.push_back(recorder.calls());
                },
            .steps_over = [&] {
              device::set_trace(nullptr);
              map.length_ms_ = clock.now_ms();
            }});
  return map;
}

std::size_t ShowMap::waits_started(std::int64_t ms) const {
  const auto after = std::upper_bound(waits_.begin(), waits_.end(), ms,
                                      [](std::int64_t t, const Wait& w) { return t < w.start_ms; });
  return static_cast<std::size_t>(after - waits_.begin());
}

std::size_t ShowMap::wait_of_call(std::int64_t call) const {
  return static_cast<std::size_t>(
      std::lower_bound(waits_.begin(), waits_.end(), call, [](const Wait& w, std::int64_t c) { return w.call < c; }) -
      waits_.begin());
}

std::size_t ShowMap::chapter_at(std::int64_t ms) const {
  const auto after = std::upper_bound(chapters_.begin(), chapters_.end(), ms,
                                      [](std::int64_t t, const device::Chapter& c) { return t < c.start_ms; });
  return after == chapters_.begin() ? 0 : static_cast<std::size_t>(after - chapters_.begin()) - 1;
}

std::int64_t ShowMap::previous_wait(std::int64_t ms) const {
  // The waits before the one that holds ms; at the end of the show no wait holds it.
  const std::size_t before = ms >= length_ms_ ? waits_.size() : std::max<std::size_t>(waits_started(ms), 1) - 1;
  return before == 0 ? 0 : waits_[before - 1].start_ms;
}

std::int64_t ShowMap::next_wait(std::int64_t ms) const {
  const std::size_t next = waits_started(ms);
  return next < waits_.size() ? waits_[next].start_ms : length_ms_;
}

std::int64_t ShowMap::previous_chapter(std::int64_t ms) const {
  if (chapters_.empty()) return 0;
  const std::size_t c = chapter_at(ms);
  if (c > 0 && ms - chapters_[c].start_ms < kChapterGraceMs) return chapters_[c - 1].start_ms;
  return chapters_[c].start_ms;
}

std::int64_t ShowMap::next_chapter(std::int64_t ms) const {
  const std::size_t next = chapters_.empty() ? 0 : chapter_at(ms) + 1;
  return next < chapters_.size() ? chapters_[next].start_ms : length_ms_;
}

}  // namespace showtime
