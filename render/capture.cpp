/*
 * Hands each wait of the show to the outputs it falls in: the still, the video and the screen
 * files. on_delay takes the waits in turn, then ended uses the final picture to fill what they
 * left open. Both share still_, set once, and last_screen_. Completion, a signal or a failed
 * output leaves as an exception.
 */
#include "render/capture.h"

#include <algorithm>

#include "render/frame_name.h"
#include "common/png_writer.h"

namespace tools {

void Capture::on_delay(const device::Canvas& canvas, std::int64_t start_ms, int ms) {
  if (stop_requested()) throw Interrupted{};
  if (trace_ != nullptr && trace_->failed()) throw Failure{trace_->error()};
  if (o_.progress != nullptr) o_.progress->update(start_ms);
  const std::int64_t end_ms = start_ms + ms;
  // A wait runs up to but not including end_ms: a still at 500 comes from the wait 500 to 700, not
  // 300 to 500.
  if (o_.still_at_ms && !still_ && *o_.still_at_ms >= start_ms && *o_.still_at_ms < end_ms) still_ = canvas;
  if (o_.video != nullptr) {
    const showtime::FrameClock::Range range = o_.clock.during(start_ms, ms);
    const std::int64_t last = o_.video_frames ? std::min(range.last, *o_.video_frames) : range.last;
    if (range.first < last) video(canvas, range.first, last);
  }
  // A wait of no time is never on view.
  if (o_.frames != nullptr && ms > 0 && end_ms > o_.from_ms && start_ms < o_.to_ms) {
    screen(canvas, std::max(start_ms, o_.from_ms));
  }
  // Tested last, so the wait that reaches stop_ms has already gone to the outputs.
  if (end_ms >= o_.stop_ms && (awaited_ == nullptr || awaited_->still())) throw Done{};
}

void Capture::ended(const device::Canvas& final, std::int64_t end_ms) {
  if (o_.still_at_ms && !still_) still_ = final;
  if (o_.video != nullptr && o_.video_frames) {
    const std::int64_t first = o_.clock.first_at_or_after(end_ms);
    if (first < *o_.video_frames) video(final, first, *o_.video_frames);
  }
  // A show that ends before from_ms still gives its final screen, named at from_ms.
  if (o_.frames != nullptr && end_ms < o_.to_ms) screen(final, std::max(end_ms, o_.from_ms));
}

// Frames first to last - 1 of one picture, a second of them at a time, so that a long
// hold past the end of the show moves the progress bar and stops at a signal.
void Capture::video(const device::Canvas& canvas, std::int64_t first, std::int64_t last) const {
  o_.video->show(canvas);
  for (std::int64_t k = first; k < last;) {
    const std::int64_t n = std::min<std::int64_t>(last - k, o_.clock.fps);
    if (stop_requested() || !o_.video->write(n)) {
      // A signal may come during the write, so the flag is read again before the output is blamed.
      if (stop_requested()) throw Interrupted{};
      throw Failure{o_.video->error()};
    }
    k += n;
    if (o_.progress != nullptr) o_.progress->update(o_.clock.time_ms(k));
  }
}

void Capture::screen(const device::Canvas& canvas, std::int64_t at_ms) {
  if (last_screen_ && *last_screen_ == canvas) return;
  last_screen_ = canvas;
  const int scale = o_.scale;
  if (!o_.frames->add(frame_name(at_ms, o_.name_digits), [&](FdWriter& out, std::string& error) {
        return write_png(out, canvas, scale, error);
      })) {
    if (stop_requested()) throw Interrupted{};
    throw Failure{o_.frames->error()};
  }
}

}  // namespace tools
