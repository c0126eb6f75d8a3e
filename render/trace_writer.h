#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "device/display.h"
#include "common/fd_writer.h"
#include "device/tool_controls.h"

namespace tools {

// Writes each traced call made at a show time in [from, to), as it happens, so a trace
// of any length takes no memory. A write that fails stops the writing; the run notices
// at the next wait (a trace line cannot throw: it is written as it goes out of scope).
class TraceWriter final : public device::TraceSink {
 public:
  // out may be null: no trace is written. On a terminal (line_by_line) each line goes
  // out as it is made, as a terminal's reader expects. With sources, each line ends in a
  // tab and the line of code that made the call (device::append_with_source).
  TraceWriter(FdWriter* out, std::string name, bool line_by_line, const device::HeadlessDisplay& clock,
              std::int64_t from_ms, std::int64_t to_ms, bool sources = false);

  void call(std::string_view line, const device::CallSource& from) override;

  bool failed() const { return out_ != nullptr && out_->error() != 0; }
  // The message for the failure.
  std::string error() const;

 private:
  FdWriter* out_;
  std::string name_;
  bool line_by_line_;
  const device::HeadlessDisplay& clock_;
  std::int64_t from_ms_;
  std::int64_t to_ms_;
  bool sources_;
  std::string with_source_;  // the line being written with its source
};

}  // namespace tools
