#pragma once
// Controls of the graphics device for the programs around the show (tools, tests):
// which display the next start-up opens, the call trace, a look at the canvas, and the
// device's whole state taken and put back.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "device/call_source.h"
#include "device/canvas.h"
#include "device/display.h"
#include "device/graphics.h"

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

// One pixel that a drawing call wrote: its place (y * Canvas::width + x) and its value
// before and after the call.
struct PixelWrite {
  std::uint32_t at = 0;
  std::uint8_t before = 0;
  std::uint8_t after = 0;
};
// Receives, while set, every pixel that each drawing call writes, whether or not its
// value changes, once the call has drawn (its trace line came before it drew), in the
// order of the canvas. Each drawing call tells it once, also when it wrote nothing.
// Unset, the device draws as it does without it: only a pointer is tested a call.
// Only a device built with ORBIFLUX_EXPLAIN has it.
class WriteSink {
 public:
  virtual ~WriteSink() = default;
  virtual void wrote(std::span<const PixelWrite> pixels) = 0;
};
void set_write_sink(WriteSink* sink);

// The canvas as drawn so far.
const Canvas& screen();

// Everything of the device that a drawing call or a query can see: the canvas, every
// drawing setting and the result code that graphresult would give. Taken from an open
// device at one moment and put back on an open device later, the calls after it draw as
// they would have from that moment (the player starts a run at a step of the show so).
struct DeviceState {
  Canvas canvas;
  std::uint8_t colour = 15;             // setcolor
  int line_width = 1;                   // setlinestyle's thickness
  std::uint16_t line_pattern = 0xFFFF;  // setlinestyle's style, one bit a pixel
  std::uint8_t fill_colour = 15;        // setfillstyle (pattern 0 fills in 0)
  int text_size = 1;                    // settextstyle's charsize
  GraphResult result = GraphResult::ok;  // until graphresult reads it

  // The device's state now.
  static DeviceState of_device();
  // Puts it back onto the device; start-up starts afresh, so it comes after initgraph.
  // The device's canvas stays the one it was (its id), every row counted as written.
  void restore() const;

  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

}  // namespace device
