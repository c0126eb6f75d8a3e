#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "device/canvas.h"
#include "device/change_tracker.h"
#include "common/fd_writer.h"
#include "render/ffmpeg_pipe.h"
#include "render/y4m_writer.h"

namespace tools {

// Where video frames go: a picture to show, then written as many frames as it lasts.
class VideoOut {
 public:
  VideoOut() = default;
  virtual ~VideoOut() = default;
  VideoOut(const VideoOut&) = delete;
  VideoOut& operator=(const VideoOut&) = delete;

  // Makes canvas the picture of the frames written next.
  virtual void show(const device::Canvas& canvas) = 0;
  // Writes the picture as frames frames. On failure returns false and error() says why.
  virtual bool write(std::int64_t frames) = 0;
  // Sends what is still held back; the video is complete when this returns true.
  virtual bool finish() = 0;
  virtual std::string error() const = 0;
};

// A .y4m stream into the output file's writer, which keeps the first failure's errno;
// the file's own finish flushes the rest.
class Y4mOut final : public VideoOut {
 public:
  // name is the output's name as given, for the messages.
  Y4mOut(FdWriter& out, std::string name, int fps, int scale);
  // Writes the stream's header; false on failure.
  bool start();

  void show(const device::Canvas& canvas) override;
  bool write(std::int64_t frames) override;
  bool finish() override { return true; }
  std::string error() const override;

 private:
  FdWriter& out_;
  std::string name_;
  Y4mWriter writer_;
};

// Frames for ffmpeg as packed 8-bit RGB, at scale 1: ffmpeg enlarges them itself. Only
// what changed since the last picture is converted again.
class FfmpegOut final : public VideoOut {
 public:
  // output_path is where ffmpeg writes the video, which finish() checks.
  FfmpegOut(FfmpegPipe& pipe, std::string output_path);

  void show(const device::Canvas& canvas) override;
  bool write(std::int64_t frames) override;
  bool finish() override;
  std::string error() const override;

 private:
  FfmpegPipe& pipe_;
  std::string output_path_;
  device::ChangeTracker changes_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace tools
