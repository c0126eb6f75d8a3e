#pragma once
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "device/canvas.h"
#include "device/display.h"
#include "showtime/call_stop.h"
#include "showtime/frame_clock.h"
#include "render/output_folder.h"
#include "render/progress.h"
#include "render/trace_writer.h"
#include "render/video_out.h"

namespace tools {

// Why the show stopped before its end, thrown out of a wait.
struct Done {};         // every output has all it needs
struct Interrupted {};  // a signal asked the run to stop
struct Failure {        // an output could not be written
  std::string message;
};

// Receives every wait of the show and hands each output what falls in it: the still on
// view at one moment, the video's frames, and each distinct screen as a file of the
// frames folder.
class Capture final : public device::FrameSink {
 public:
  struct Outputs {
    std::optional<std::int64_t> still_at_ms;
    VideoOut* video = nullptr;
    showtime::FrameClock clock;
    std::optional<std::int64_t> video_frames;  // with --to; otherwise up to the end
    OutputFolder* frames = nullptr;
    int name_digits = 6;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = std::numeric_limits<std::int64_t>::max();
    int scale = 1;
    // The show is played up to the wait that reaches this time, then Done is thrown.
    std::int64_t stop_ms = std::numeric_limits<std::int64_t>::max();
    Progress* progress = nullptr;
    // Set by a signal handler: every wait and every second of frames checks it.
    const volatile std::sig_atomic_t* stop = nullptr;
  };

  explicit Capture(const Outputs& outputs) : o_(outputs) {}
  // The trace, whose write failures end the run at the next wait.
  void watch(const TraceWriter* trace) { trace_ = trace; }
  // The still after a call: the run goes on past stop_ms until it is kept.
  void await(const showtime::CallStop* still) { awaited_ = still; }

  void on_delay(const device::Canvas& canvas, std::int64_t start_ms, int ms) override;

  // The show has ended at end_ms with final on view, which stays on view after it.
  void ended(const device::Canvas& final, std::int64_t end_ms);

  // The still, once its moment has come.
  const std::optional<device::Canvas>& still() const { return still_; }

 private:
  bool stop_requested() const { return o_.stop != nullptr && *o_.stop != 0; }
  void video(const device::Canvas& canvas, std::int64_t first, std::int64_t last) const;
  void screen(const device::Canvas& canvas, std::int64_t at_ms);

  Outputs o_;
  const TraceWriter* trace_ = nullptr;
  const showtime::CallStop* awaited_ = nullptr;
  std::optional<device::Canvas> still_;
  std::optional<device::Canvas> last_screen_;
};

}  // namespace tools
