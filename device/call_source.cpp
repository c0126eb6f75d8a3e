#include "device/call_source.h"

#include <array>
#include <string_view>

namespace device {
namespace {

// The callers of the helpers running now, outermost first. The show runs on one thread.
struct Callers {
  std::array<std::source_location, kMaxCallers> lines{};
  std::size_t depth = 0;     // named, at most kMaxCallers
  std::size_t entered = 0;   // scopes open, named or not
};

Callers& callers() {
  static Callers c;
  return c;
}

}  // namespace

CalledFrom::CalledFrom(const std::source_location& from) noexcept {
  Callers& c = callers();
  if (c.entered++ < kMaxCallers) c.lines[c.depth++] = from;
}

CalledFrom::~CalledFrom() {
  Callers& c = callers();
  if (--c.entered < kMaxCallers) --c.depth;
}

CallSource source_of(const std::source_location& at) {
  const Callers& c = callers();
  return CallSource{at, c.lines.data(), c.depth};
}

std::string repository_path(const char* file) {
  // CMake compiles every file by its absolute path under the source root, which it
  // passes in; a header's path is the include folder (the root) joined to its name.
  static constexpr std::string_view kRoot = ORBIFLUX_SOURCE_ROOT "/";
  std::string_view path = file != nullptr ? file : "";
  if (path.starts_with(kRoot)) path.remove_prefix(kRoot.size());
  while (path.starts_with("./")) path.remove_prefix(2);
  return std::string(path);
}

std::string source_text(const CallSource& source) {
  const auto add = [](std::string& text, const std::source_location& at) {
    text += repository_path(at.file_name());
    text += ':';
    text += std::to_string(at.line());
  };
  std::string text;
  add(text, source.at);
  for (std::size_t k = 0; k < source.depth; ++k) {
    text += '<';
    add(text, source.caller(k));
  }
  return text;
}

}  // namespace device
