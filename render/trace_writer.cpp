/*
 * Filters trace lines by show time and passes them to a borrowed writer, whose stored error both
 * stops later lines and supplies the message.
 */
#include "render/trace_writer.h"

#include <utility>

#include "render/write_failure.h"

namespace tools {

TraceWriter::TraceWriter(FdWriter* out, std::string name, bool line_by_line, const device::HeadlessDisplay& clock,
                         std::int64_t from_ms, std::int64_t to_ms, bool sources)
    : out_(out),
      name_(std::move(name)),
      line_by_line_(line_by_line),
      clock_(clock),
      from_ms_(from_ms),
      to_ms_(to_ms),
      sources_(sources) {}

void TraceWriter::call(std::string_view line, const device::CallSource& from) {
  const std::int64_t now = clock_.now_ms();
  if (out_ == nullptr || out_->error() != 0 || now < from_ms_ || now >= to_ms_) return;
  if (sources_) {
    with_source_.clear();
    device::append_with_source(with_source_, line, from);
    // line now views with_source_, which stays unchanged until the next call clears it.
    line = with_source_;
  }
  if (out_->write(line.data(), line.size()) && line_by_line_) out_->flush();
}

// Needs a non-null out_, so call it only once failed() is true.
std::string TraceWriter::error() const { return cannot_write(name_, "", out_->error()); }

}  // namespace tools
