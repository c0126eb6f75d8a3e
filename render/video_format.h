#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tools {

enum class VideoFormat { y4m, mp4, webm, mkv, gif };

// The format a video file name asks for by its extension (any case), if it is one of
// .y4m, .mp4, .webm, .mkv and .gif. "-" is a .y4m stream on standard output.
std::optional<VideoFormat> video_format_of(const std::string& path);

// The extension of a format, with its dot.
const char* extension_of(VideoFormat format);

// Whether a GIF can show fps frames a second exactly: a GIF frame lasts a whole number
// of hundredths of a second, and browsers stretch frames shorter than two.
bool gif_can_show(int fps);

// Whether a video of this format carries chapters: .mp4, .webm and .mkv do (the last two
// as Matroska chapters, which WebM allows), .y4m and .gif have nowhere to keep them.
bool carries_chapters(VideoFormat format);

// The arguments (after the program name) with which ffmpeg turns raw 640 x 480 RGB
// frames at fps frames a second on its standard input into a file of format at out_path,
// each pixel a scale x scale block. It reads more on descriptor 3: a .gif its palette,
// gif_palette(), and a format that carries chapters its chapters, ffmetadata().
std::vector<std::string> ffmpeg_arguments(VideoFormat format, int fps, int scale, const std::string& out_path);

// The sixteen colours as the 256-pixel palette image ffmpeg's paletteuse filter takes
// (a 16 x 16 binary PPM, a row per colour), so a GIF maps every pixel to its own colour.
std::string gif_palette();

}  // namespace tools
