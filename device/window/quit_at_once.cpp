/*
 * Writes straight to the descriptor, past stdio's buffers, then ends the process through _Exit.
 */
#include "quit_at_once.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace device {

void quit_at_once(std::string_view line, int status) {
  std::string text(line);
  text += '\n';
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + sent, text.size() - sent);
    // A signal that came before any byte was written only means trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::_Exit(status);
}

}  // namespace device
