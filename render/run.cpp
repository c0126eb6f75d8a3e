#include "render/run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "render/capture.h"
#include "render/chapters.h"
#include "render/ffmetadata.h"
#include "render/ffmpeg_pipe.h"
#include "render/frame_name.h"
#include "device/graphics.h"
#include "ORBIFLUX/orbiflux.h"
#include "render/output.h"
#include "render/output_file.h"
#include "render/output_folder.h"
#include "common/png_writer.h"
#include "render/progress.h"
#include "showtime/call_stop.h"
#include "showtime/show_map.h"
#include "common/shrink.h"
#include "render/stale_temps.h"
#include "render/stop_signal.h"
#include "device/tool_controls.h"
#include "render/trace_writer.h"
#include "render/video_format.h"
#include "render/video_out.h"
#include "render/write_failure.h"

namespace tools {
namespace {

// Opens one file output; binary data is refused on a terminal, as compressors do. A stop
// request that came before the open is not waited out there: a FIFO's open would
// wait for a reader that may never come. Returns why it cannot, or "".
std::string open_file(OutputFile& file, const std::optional<OutputTarget>& target, bool binary,
                      OutputFile::Writer writer = OutputFile::Writer::this_program) {
  if (!target) return {};
  if (stop_signal() != 0) return "interrupted";
  if (!file.open(*target, stop_flag(), writer)) return file.error();
  if (binary && file.is_terminal()) {
    return cannot_write(target->name, "it is a terminal, which binary data would garble; send it to a file or a pipe");
  }
  return {};
}

}  // namespace

Outcome run(const Options& o, const Targets& targets) {
  const int fps = o.frames_per_second();
  const bool through_ffmpeg = o.format && *o.format != VideoFormat::y4m;
  std::string ffmpeg;
  if (through_ffmpeg) {
    ffmpeg = find_on_path("ffmpeg");
    if (ffmpeg.empty()) {
      return Failed{std::string("writing a ") + extension_of(*o.format) +
                    " video needs ffmpeg, which is not on PATH; install it (Debian: apt-get install ffmpeg) or write "
                    ".y4m, which needs nothing"};
    }
    if (targets.video->kind == OutputTarget::Kind::standard_output) {
      return Failed{cannot_write(o.video, "it is standard output, and ffmpeg writes only to a named file")};
    }
  }

  // The show's length and chapters are known only by playing it; that costs a fraction
  // of the run, and is paid only when the progress bar or the chapters need them or a
  // clip may start after the end.
  const bool terminal = isatty(STDERR_FILENO) != 0;
  const bool open_ended = o.spans_time() && !o.to_ms;
  const bool chaptered_video = o.format && carries_chapters(*o.format);
  std::optional<showtime::ShowMap> map;
  if ((terminal && o.plays_show()) || (!o.to_ms && o.from_ms > 0) || o.chapters || chaptered_video) {
    map = showtime::ShowMap::of_show();
  }
  if (map && o.cut_by_clip() && !o.to_ms && o.from_ms >= map->length_ms()) {
    return Failed{"--from " + std::to_string(o.from_ms) + " is at or after the end of the show at " +
                  std::to_string(map->length_ms()) + " ms: nothing to write; give an earlier --from or a --to"};
  }
  // The clip's chapters, timed by the video's frames, or to the millisecond without one.
  std::vector<ClipChapter> chapters;
  if (o.chapters || chaptered_video) {
    const showtime::FrameClock clock{o.format ? fps : 1000, o.from_ms};
    chapters = clip_chapters(map->chapters(), clock, clock.count_until(o.to_ms.value_or(map->length_ms())));
  }

  // What runs killed before left beside these outputs goes first.
  for (const std::string& folder : targets.folders()) remove_stale_temporaries(folder, is_frame_name);
  // Every output is opened before the show starts, so a bad path costs no time. The
  // ffmpeg process is declared after the files, so it has ended before they are removed.
  OutputFile trace_file;
  OutputFile png_file;
  OutputFile video_file;
  OutputFile chapters_file;
  OutputFolder frames_folder;
  if (std::string error = open_file(trace_file, targets.trace, false); !error.empty()) return Failed{std::move(error)};
  if (std::string error = open_file(png_file, targets.png, true); !error.empty()) return Failed{std::move(error)};
  const OutputFile::Writer video_writer = through_ffmpeg ? OutputFile::Writer::another_program
                                                         : OutputFile::Writer::this_program;
  if (std::string error = open_file(video_file, targets.video, true, video_writer); !error.empty()) {
    return Failed{std::move(error)};
  }
  if (targets.frames && !frames_folder.open(*targets.frames, is_frame_name, stop_flag())) {
    return Failed{frames_folder.error()};
  }
  if (std::string error = open_file(chapters_file, targets.chapters, false); !error.empty()) {
    return Failed{std::move(error)};
  }
  // Every output is finished before any takes its name. The chapter list is sent in
  // between, once all else is written and synced, so that a run that fails or is stopped
  // before that prints none of it, and one whose list cannot be written commits nothing.
  const auto complete = [&](const std::vector<Output*>& all) -> Outcome {
    if (std::string error = finish_all(all); !error.empty()) return Failed{std::move(error)};
    if (stop_signal() != 0) return Stopped{};
    if (targets.chapters) {
      const std::string lines = chapter_lines(chapters);
      chapters_file.writer().write(lines.data(), lines.size());  // a failure sticks, for finish
      if (!chapters_file.finish()) return Failed{chapters_file.error()};
    }
    if (std::string error = commit_all(all); !error.empty()) return Failed{std::move(error)};
    Succeeded done;
    for (const Output* output : all) {
      if (!output->warning().empty()) done.warnings.push_back(output->warning());
    }
    return done;
  };
  if (!o.plays_show()) return complete({});
  FfmpegPipe ffmpeg_pipe;
  std::unique_ptr<VideoOut> video;
  if (through_ffmpeg) {
    std::vector<std::string> args = ffmpeg_arguments(*o.format, fps, o.scale, video_file.write_path());
    args.insert(args.begin(), "ffmpeg");
    const std::string extra_input = *o.format == VideoFormat::gif ? gif_palette() : ffmetadata(chapters);
    if (!ffmpeg_pipe.start(ffmpeg, args, extra_input)) return Failed{ffmpeg_pipe.error()};
    ffmpeg_pipe.stop_on(stop_flag());
    video = std::make_unique<FfmpegOut>(ffmpeg_pipe, video_file.write_path());
  } else if (o.format) {
    auto y4m = std::make_unique<Y4mOut>(video_file.writer(), o.video, fps, o.scale);
    if (!y4m->start()) return Failed{y4m->error()};
    video = std::move(y4m);
  }

  Capture::Outputs outputs;
  outputs.still_at_ms = o.at_ms;
  outputs.video = video.get();
  outputs.clock = {fps, o.from_ms};
  if (o.to_ms) outputs.video_frames = outputs.clock.count_until(*o.to_ms);
  outputs.frames = targets.frames ? &frames_folder : nullptr;
  outputs.name_digits = o.to_ms ? frame_name_digits(*o.to_ms) : frame_name_digits(0);
  outputs.from_ms = o.from_ms;
  if (o.to_ms) outputs.to_ms = *o.to_ms;
  outputs.scale = o.scale;
  // With every output bounded, the show is played only as far as they reach: for a still
  // after a call, up to the first wait once the still is kept.
  if (!open_ended) outputs.stop_ms = std::max(o.spans_time() ? outputs.to_ms : 0, o.at_ms ? *o.at_ms + 1 : 0);
  std::optional<Progress> progress;
  if (map) {
    // The bar covers the clip: what is played of the show, and the frames past its end.
    const std::int64_t played_ms = o.after_call ? map->length_ms() : std::min(map->length_ms(), outputs.stop_ms);
    const std::int64_t end_ms = video && o.to_ms ? std::max(played_ms, *o.to_ms) : played_ms;
    progress.emplace(stderr, o.spans_time() ? o.from_ms : 0, end_ms);
  }
  outputs.progress = progress ? &*progress : nullptr;
  outputs.stop = stop_flag();

  Capture capture(outputs);
  auto display = std::make_unique<device::HeadlessDisplay>(&capture);
  const device::HeadlessDisplay& clock = *display;
  device::install_display(std::move(display));
  TraceWriter writer(targets.trace ? &trace_file.writer() : nullptr, o.trace, trace_file.is_terminal(), clock,
                     outputs.from_ms, outputs.to_ms, o.sources);
  capture.watch(&writer);
  // A still after a call counts every call, and passes each on to the trace.
  std::optional<showtime::CallStop> call_stop;
  device::TraceSink* sink = targets.trace ? &writer : nullptr;
  if (o.after_call) {
    call_stop.emplace(*o.after_call, sink);
    sink = &*call_stop;
    capture.await(&*call_stop);
  }

  try {
    // The device lets go of the writer however the run ends.
    struct Untraced {
      Untraced() = default;
      ~Untraced() { device::set_trace(nullptr); }
      Untraced(const Untraced&) = delete;
      Untraced& operator=(const Untraced&) = delete;
    } untraced;
    const auto traced = [&] {
      device::set_trace(nullptr);
      if (writer.failed()) throw Failure{writer.error()};
    };
    try {
      run_show({.opened = [&] { if (sink != nullptr) device::set_trace(sink); },
                .steps_over = [&] {
                  // Played to its end: the last screen stays on view for what is left.
                  traced();
                  capture.ended(device::screen(), clock.now_ms());
                  if (call_stop) call_stop->ended(device::screen());
                }});
    } catch (const Done&) {
    }
    traced();
    if (progress) progress->clear();
    if (call_stop && !call_stop->still()) {
      throw Failure{"--after-call " + std::to_string(*o.after_call) + " is not a line of the show's trace, which has " +
                    "lines 1 to " + std::to_string(call_stop->calls()) + "; give one of them"};
    }
    const std::optional<device::Canvas>& kept = call_stop ? call_stop->still() : capture.still();
    if (kept) {
      const device::Canvas& still = *kept;
      const Region region = o.crop.value_or(Region{});
      std::string error;
      const bool written =
          o.size ? write_png(png_file.writer(), shrink(still, region, o.size->width, o.size->height), error)
                 : write_png(png_file.writer(), still, region, o.scale, error);
      if (!written) throw Failure{cannot_write(o.png, error)};
    }
  } catch (const Interrupted&) {
    if (progress) progress->clear();
    return Stopped{};
  } catch (const Failure& failure) {
    if (progress) progress->clear();
    return Failed{failure.message};
  }

  if (video && !video->finish()) return Failed{video->error()};
  // The folder, whose commit checks it again, goes first: a failure anywhere leaves
  // every name as it was.
  std::vector<Output*> all;
  if (targets.frames) all.push_back(&frames_folder);
  for (OutputFile* file : {&video_file, &png_file, &trace_file}) {
    if (file->target().option.empty()) continue;
    all.push_back(file);
  }
  return complete(all);
}

}  // namespace tools
