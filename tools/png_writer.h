#pragma once
#include <string>

#include "canvas.h"
#include "fd_writer.h"

namespace tools {

// Writes the canvas to out as an indexed-colour PNG in the sixteen VGA colours, each
// pixel enlarged to a scale x scale block, and flushes out. Returns false and sets error
// on failure: the system's reason when a write failed, libpng's otherwise.
bool write_png(FdWriter& out, const device::Canvas& canvas, int scale, std::string& error);

}  // namespace tools
