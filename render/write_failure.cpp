/*
 * Builds the message for a failed output, the errno form adding the system's text before handing
 * over to the plain one.
 */
#include "render/write_failure.h"

#include <cstring>

namespace tools {

std::string cannot_write(const std::string& name, const std::string& why) {
  return (name == "-" ? std::string("cannot write to standard output") : "cannot write " + name) + ": " + why;
}

std::string cannot_write(const std::string& name, const std::string& what, int err) {
  // strerror(0) would add a text for success, so it is skipped.
  if (err == 0) return cannot_write(name, what);
  const std::string reason = std::strerror(err);
  return cannot_write(name, what.empty() ? reason : what + ": " + reason);
}

}  // namespace tools
