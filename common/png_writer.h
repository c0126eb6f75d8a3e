#pragma once
#include <string>

#include "device/canvas.h"
#include "common/fd_writer.h"
#include "common/region.h"
#include "common/shrink.h"

namespace tools {

// Each writer flushes out and returns true, or returns false and sets error: the
// system's reason when a write failed, libpng's otherwise.

// The canvas as an indexed-colour PNG in the sixteen VGA colours, each pixel enlarged to
// a scale x scale block.
bool write_png(FdWriter& out, const device::Canvas& canvas, int scale, std::string& error);
// The same for a region of the canvas only.
bool write_png(FdWriter& out, const device::Canvas& canvas, const Region& region, int scale, std::string& error);

// The image as an 8-bit truecolour PNG.
bool write_png(FdWriter& out, const RgbImage& image, std::string& error);

}  // namespace tools
