// The capture loop: what each wait of the show hands the still, the video and the frames
// folder, and what makes it stop.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/canvas.h"
#include "render/capture.h"
#include "render/frame_name.h"
#include "render/output_folder.h"
#include "render/output_target.h"
#include "tests/support/png_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using tools::Capture;

// A canvas told apart from the others by the colour of its first pixel.
device::Canvas picture(std::uint8_t colour) {
  device::Canvas canvas;
  canvas.row(0)[0] = colour;
  return canvas;
}

// A video that records each write: the colour of the picture on view, and the frames.
class RecordedVideo final : public tools::VideoOut {
 public:
  void show(const device::Canvas& canvas) override { colour_ = canvas.row(0)[0]; }
  bool write(std::int64_t frames) override {
    writes.emplace_back(colour_, frames);
    if (on_write) on_write();
    return !fail;
  }
  bool finish() override { return true; }
  std::string error() const override { return "cannot write the video: it broke"; }

  std::vector<std::pair<int, std::int64_t>> writes;
  std::function<void()> on_write;
  bool fail = false;

 private:
  int colour_ = -1;
};

// Frames at 10 a second, frame k at 100 k ms; a wait of no time holds none, the still is
// the screen of the wait that holds its moment, and past the end the last screen stays.
TEST(Capture, HandsEachOutputWhatFallsInItsWaits) {
  RecordedVideo video;
  Capture::Outputs outputs;
  outputs.still_at_ms = 250;
  outputs.video = &video;
  outputs.clock = {10, 0};
  outputs.video_frames = outputs.clock.count_until(600);
  Capture capture(outputs);
  capture.on_delay(picture(1), 0, 150);    // frames 0 and 1
  capture.on_delay(picture(2), 150, 0);    // on view for no time
  capture.on_delay(picture(3), 150, 270);  // frames 2, 3 and 4, and the still's 250 ms
  EXPECT_EQ(video.writes, (std::vector<std::pair<int, std::int64_t>>{{1, 2}, {3, 3}}));
  capture.ended(picture(4), 420);  // frame 5, the last before 600 ms
  EXPECT_EQ(video.writes, (std::vector<std::pair<int, std::int64_t>>{{1, 2}, {3, 3}, {4, 1}}));
  ASSERT_TRUE(capture.still());
  EXPECT_EQ(capture.still()->row(0)[0], 3);

  // A still after the end of the show is its last screen.
  Capture::Outputs late;
  late.still_at_ms = 10'000;
  Capture after(late);
  after.on_delay(picture(1), 0, 100);
  EXPECT_FALSE(after.still());
  after.ended(picture(5), 100);
  ASSERT_TRUE(after.still());
  EXPECT_EQ(after.still()->row(0)[0], 5);
}

// A hold goes out a second of frames at a time, so that a stop request is seen within
// a second of video however long the hold.
TEST(Capture, LongHoldsGoOutASecondAtATime) {
  RecordedVideo video;
  volatile std::sig_atomic_t stop = 0;
  Capture::Outputs outputs;
  outputs.video = &video;
  outputs.clock = {10, 0};
  outputs.video_frames = 35;
  outputs.stop = &stop;
  Capture capture(outputs);
  capture.ended(picture(7), 0);
  EXPECT_EQ(video.writes, (std::vector<std::pair<int, std::int64_t>>{{7, 10}, {7, 10}, {7, 10}, {7, 5}}));

  RecordedVideo stopped;
  stopped.on_write = [&] { stop = SIGTERM; };
  outputs.video = &stopped;
  Capture interrupted(outputs);
  EXPECT_THROW(interrupted.ended(picture(7), 0), tools::Interrupted);
  EXPECT_EQ(stopped.writes.size(), 1U);
}

// What ends the show early: the outputs have all they need, a stop request, a write that
// failed (of the video, or of the trace, found at the next wait).
TEST(Capture, StopsAtTheEndOfItsOutputsAtAStopRequestAndAtAFailure) {
  RecordedVideo video;
  volatile std::sig_atomic_t stop = 0;
  Capture::Outputs outputs;
  outputs.video = &video;
  outputs.clock = {10, 0};
  outputs.stop_ms = 300;
  outputs.stop = &stop;
  Capture capture(outputs);
  capture.on_delay(picture(1), 0, 200);
  EXPECT_THROW(capture.on_delay(picture(2), 200, 100), tools::Done);
  EXPECT_EQ(video.writes.back(), (std::pair<int, std::int64_t>{2, 1})) << "the last wait is handed out first";

  stop = SIGINT;
  EXPECT_THROW(capture.on_delay(picture(1), 300, 100), tools::Interrupted);
  stop = 0;

  video.fail = true;
  try {
    capture.on_delay(picture(3), 300, 100);
    ADD_FAILURE() << "a failed write goes on";
  } catch (const tools::Failure& failure) {
    EXPECT_EQ(failure.message, "cannot write the video: it broke");
  }

  // The trace fails on a full disk; the next wait ends the run with its message.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  tools::FdWriter out(fileno(full), nullptr, 16);
  const device::HeadlessDisplay clock;
  tools::TraceWriter trace(&out, "show.trace", false, clock, 0, 1000);
  trace.call("setcolor 5 and more than the buffer holds\n", device::CallSource{});
  Capture::Outputs none;
  Capture watching(none);
  watching.watch(&trace);
  try {
    watching.on_delay(picture(1), 0, 10);
    ADD_FAILURE() << "a failed trace goes on";
  } catch (const tools::Failure& failure) {
    EXPECT_EQ(failure.message, "cannot write show.trace: No space left on device");
  }
  std::fclose(full);
}

// Each distinct screen on view in [from, to) becomes one file, named by the time it came
// on view (from the clip's start for the screen already on view then).
TEST(Capture, FramesAreTheDistinctScreensOfTheClip) {
  const testing_support::TempDir temp("capture-test");
  std::string error;
  const std::optional<tools::OutputTarget> target = tools::examine_folder("--frames", temp / "screens", error);
  ASSERT_TRUE(target) << error;
  tools::OutputFolder folder;
  ASSERT_TRUE(folder.open(*target, tools::is_frame_name, nullptr)) << folder.error();
  Capture::Outputs outputs;
  outputs.frames = &folder;
  outputs.from_ms = 100;
  outputs.to_ms = 1000;
  Capture capture(outputs);
  capture.on_delay(picture(1), 0, 150);     // on view at 100 ms, when the clip starts
  capture.on_delay(picture(1), 150, 50);    // the same screen
  capture.on_delay(picture(2), 200, 0);     // on view for no time
  capture.on_delay(picture(3), 200, 300);
  capture.on_delay(picture(4), 1000, 100);  // after the clip
  capture.ended(picture(5), 500);
  ASSERT_TRUE(folder.finish() && folder.commit()) << folder.error();
  folder.settle();
  EXPECT_EQ(testing_support::names_in(temp / "screens"),
            (std::vector<std::string>{tools::OutputFolder::kMarker, "000100.png", "000200.png", "000500.png"}));
  for (const auto& [name, colour] : {std::pair{"000100.png", 1}, std::pair{"000200.png", 3}, std::pair{"000500.png", 5}}) {
    const auto image = testing_support::read_indexed_png(temp / "screens/" + name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->at(0, 0), colour) << name;
  }
}

}  // namespace
