#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/region.h"
#include "common/shrink.h"
#include "render/video_format.h"

namespace tools {

// What a run of orbiflux-render is asked to write. An empty name is an output not asked
// for.
struct Options {
  std::string trace;
  bool sources = false;  // --sources: the trace names the line of code of each call
  std::string png;
  std::optional<std::int64_t> at_ms;
  std::optional<std::int64_t> after_call;  // --png of the canvas right after this trace line
  std::optional<Region> crop;
  std::optional<PixelSize> size;
  std::string video;
  std::optional<VideoFormat> format;  // of the video, by its name
  std::optional<int> fps;
  std::string frames;
  bool chapters = false;  // --chapters: the list on standard output
  std::int64_t from_ms = 0;
  std::optional<std::int64_t> to_ms;
  bool clipped = false;  // --from or --to given
  int scale = 1;

  // The outputs that the show is played for over a stretch of its time.
  bool spans_time() const { return !trace.empty() || !video.empty() || !frames.empty(); }
  // The outputs that --from and --to cut: those, and the chapter list.
  bool cut_by_clip() const { return spans_time() || chapters; }
  // Whether the show must be played: the chapter list alone is known without.
  bool plays_show() const { return spans_time() || !png.empty(); }
  int frames_per_second() const { return fps.value_or(format == VideoFormat::gif ? 50 : 60); }
};

enum class OptionId { trace, sources, png, at, after_call, crop, size, video, fps, frames, chapters, from, to, scale, help, version };

// One option of the command line, as it is spelt.
struct OptionName {
  std::string_view name;        // e.g. "--trace"
  std::string_view short_name;  // another spelling, or empty
  bool takes_value;             // the next argument is its value; if not, it is a switch
  OptionId id;
};

// Every option parse() knows, in the order the usage text lists them.
std::span<const OptionName> option_names();

// What --help prints.
const char* usage_text();

// The text to print on standard output, as asked (--help, --version), then exit.
struct InfoText {
  std::string text;
};

// Why the command line cannot be followed, in one line without the program's name.
struct UsageError {
  std::string message;
};

using ParseResult = std::variant<Options, InfoText, UsageError>;

// Reads the arguments that follow the program's name. The first fault found is the one
// reported; --help and --version answer at once, whatever follows them.
ParseResult parse(std::span<const std::string> args);

}  // namespace tools
