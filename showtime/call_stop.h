#pragma once
// The canvas right after any one call of the show, a picture nobody could ever see: the
// calls counted as the trace has them (1-based, waits counted), for the render tool's
// --after-call.
#include <cstdint>
#include <optional>
#include <string_view>

#include "device/canvas.h"
#include "device/tool_controls.h"

namespace showtime {

// A trace sink that counts the show's calls and keeps the canvas as it is right after
// the Nth. The device announces each call before it draws, so the canvas that call N+1
// finds is the one call N left; after the show's last call, the show's end is told.
// Every call is passed on to next, if any, as it came.
class CallStop final : public device::TraceSink {
 public:
  CallStop(std::int64_t after, device::TraceSink* next) : after_(after), next_(next) {}

  void call(std::string_view line, const device::CallSource& from) override;
  // The show has ended with final on the canvas.
  void ended(const device::Canvas& final);

  // The canvas after call N, once the show has gone past it.
  const std::optional<device::Canvas>& still() const { return still_; }
  // The calls counted so far: after ended(), the number of lines of the show's trace.
  std::int64_t calls() const { return calls_; }

 private:
  std::int64_t after_;
  device::TraceSink* next_;
  std::int64_t calls_ = 0;
  std::optional<device::Canvas> still_;
};

}  // namespace showtime
