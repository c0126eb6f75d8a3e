/*
 * Writes the line, if there is one, then ends the process without running destructors or exit
 * handlers.
 */
#include "device/window/quit_at_once.h"

#include <cstdlib>
#include <string>

#include "device/window/quiet_stderr.h"

namespace device {

void quit_at_once(std::string_view line, int status) {
  if (!line.empty()) {
    std::string text(line);
    text += '\n';
    write_to_console(text);
  }
  std::_Exit(status);
}

}  // namespace device
