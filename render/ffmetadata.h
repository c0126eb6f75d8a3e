#pragma once
#include <span>
#include <string>

#include "render/chapters.h"

namespace tools {

// Chapters in ffmpeg's metadata file format (FFMETADATA1), in milliseconds, each with
// its title, as ffmpeg reads them from an input of format ffmetadata.
std::string ffmetadata(std::span<const ClipChapter> chapters);

}  // namespace tools
