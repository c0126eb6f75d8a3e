#pragma once
#include <cstdio>
#include <string>

#include "canvas.h"
#include "region.h"
#include "shrink.h"

namespace tools {

// Writes the canvas to out as an indexed-colour PNG in the sixteen VGA colours, each
// pixel enlarged to a scale x scale block. Returns false and sets error on failure.
bool write_png(std::FILE* out, const device::Canvas& canvas, int scale, std::string& error);
// The same for a region of the canvas only.
bool write_png(std::FILE* out, const device::Canvas& canvas, const Region& region, int scale, std::string& error);

// Writes the image to out as an 8-bit truecolour PNG. Returns false and sets error on
// failure.
bool write_png(std::FILE* out, const RgbImage& image, std::string& error);

}  // namespace tools
