#pragma once
#include <cstdio>
#include <string>

#include "canvas.h"

namespace tools {

// Writes the canvas to out as an indexed-colour PNG in the sixteen VGA colours, each
// pixel enlarged to a scale x scale block. Returns false and sets error on failure.
bool write_png(std::FILE* out, const device::Canvas& canvas, int scale, std::string& error);

}  // namespace tools
