// The trace as it is written: the calls of a stretch of show time, and a write that
// fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "device/call_source.h"
#include "device/code_line.h"
#include "device/canvas.h"
#include "device/display.h"
#include "common/fd_writer.h"
#include "render/trace_writer.h"

namespace {

// A call whose origin the writer is not asked to write.
const device::CallSource kNowhere{};

// What went into a temporary file.
std::string contents(std::FILE* f) {
  std::fflush(f);
  std::fseek(f, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  return bytes;
}

// Only the calls made at show times in [from, to) are written: a call made at the moment
// a wait ends belongs to the time after it.
TEST(TraceWriter, WritesTheCallsOfItsStretchOfShowTime) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    tools::FdWriter out(fileno(f), nullptr);
    device::HeadlessDisplay clock;
    ASSERT_EQ(clock.open(), GraphResult::ok);
    const device::Canvas canvas;
    tools::TraceWriter trace(&out, "t", false, clock, 100, 200);
    trace.call("at 0\n", kNowhere);
    clock.delay(canvas, 100);
    trace.call("at 100\n", kNowhere);
    clock.delay(canvas, 99);
    trace.call("at 199\n", kNowhere);
    clock.delay(canvas, 1);
    trace.call("at 200\n", kNowhere);
    EXPECT_FALSE(trace.failed());
    ASSERT_TRUE(out.flush());
  }
  EXPECT_EQ(contents(f), "at 100\nat 199\n");
  std::fclose(f);
}

// With sources, each line ends in a tab and its origin, the helper's callers after it;
// the text's own bytes cannot be mistaken for the tab, which the device escapes.
TEST(TraceWriter, SourcesEndEachLineAfterATab) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const device::CodeLine at = device::CodeLine::here();
  const device::CodeLine scene = device::CodeLine::here();
  {
    tools::FdWriter out(fileno(f), nullptr);
    const device::HeadlessDisplay clock;
    tools::TraceWriter trace(&out, "t", false, clock, 0, 1000, true);
    trace.call("setcolor 5\n", device::source_of(at));
    {
      const device::CalledFrom called(scene);
      trace.call("outtextxy 1 2 \"a\\x09b\"\n", device::source_of(at));
    }
    ASSERT_TRUE(out.flush());
  }
  const std::string here = "tests/trace_writer_test.cpp:" + std::to_string(at.line);
  const std::string caller = "tests/trace_writer_test.cpp:" + std::to_string(scene.line);
  EXPECT_EQ(contents(f), "setcolor 5\t" + here + "\n" + "outtextxy 1 2 \"a\\x09b\"\t" + here + "<" + caller + "\n");
  std::fclose(f);
}

// On a terminal each line goes out at once; elsewhere lines wait in the buffer.
TEST(TraceWriter, LineByLineOnlyWhenAsked) {
  for (const bool line_by_line : {false, true}) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    tools::FdWriter out(fileno(f), nullptr);
    const device::HeadlessDisplay clock;
    tools::TraceWriter trace(&out, "t", line_by_line, clock, 0, 1000);
    trace.call("setcolor 5\n", kNowhere);
    EXPECT_EQ(contents(f), line_by_line ? "setcolor 5\n" : "") << line_by_line;
    std::fclose(f);
  }
}

// The first failure stops the writing and gives the message with the system's reason.
TEST(TraceWriter, AFailedWriteIsKeptWithItsReason) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  tools::FdWriter out(fileno(full), nullptr, 8);
  const device::HeadlessDisplay clock;
  tools::TraceWriter trace(&out, "-", false, clock, 0, 1000);
  trace.call("line 244 200 190 252\n", kNowhere);
  EXPECT_TRUE(trace.failed());
  EXPECT_EQ(trace.error(), "cannot write to standard output: No space left on device");
  trace.call("delay 30\n", kNowhere);
  EXPECT_TRUE(trace.failed());
  std::fclose(full);

  const tools::TraceWriter none(nullptr, "", false, clock, 0, 1000);
  EXPECT_FALSE(none.failed());
}

}  // namespace
