#pragma once
// Controls of the graphics device for the programs around the show (tools, tests):
// which display the next start-up opens, the call trace, and a look at the canvas.
#include <memory>
#include <string_view>

#include "device/call_source.h"
#include "device/canvas.h"
#include "device/display.h"

namespace device {

// The next initgraph opens this display instead of the platform's own.
void install_display(std::unique_ptr<Display> display);

// Receives one line per interface call while set: the call's name and its arguments as
// passed, in decimal, separated by single spaces, a text between double quotes (a quote
// or backslash in it escaped with a backslash, other bytes outside printable ASCII as
// \xHH), ending in a line break. Start-up, shutdown and result queries are not traced.
// With each line comes the line of code that made the call (valid during the call only).
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void call(std::string_view line, const CallSource& from) = 0;
};
void set_trace(TraceSink* sink);

// The canvas as drawn so far.
const Canvas& screen();

}  // namespace device
