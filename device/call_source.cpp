#include "device/call_source.h"

#include <array>
#include <string_view>

namespace device {
namespace {

// The callers of the helpers running now, outermost first. The show runs on one thread.
struct Callers {
  std::array<CodeLine, kMaxCallers> lines{};
  std::size_t depth = 0;     // named, at most kMaxCallers
  std::size_t entered = 0;   // scopes open, named or not
};

Callers& callers() {
  static Callers c;
  return c;
}

}  // namespace

#if ORBIFLUX_EXPLAIN
CalledFrom::CalledFrom(const CodeLine& from) noexcept {
  Callers& c = callers();
  if (c.entered++ < kMaxCallers) c.lines[c.depth++] = from;
}

CalledFrom::~CalledFrom() {
  Callers& c = callers();
  if (--c.entered < kMaxCallers) --c.depth;
}
#endif

CallSource source_of(const CodeLine& at) {
  const Callers& c = callers();
  return CallSource{at, c.lines.data(), c.depth};
}

std::string_view repository_path(const char* file) {
  // The compiler names every file of the build the same way: by its path under the
  // source root, absolute or as the build's prefix map rewrote it ("./"). The root is
  // where it found this very file, so no path of the build machine is kept in the program.
  static constexpr std::string_view kSelf = __FILE__;
  static constexpr std::string_view kTail = "device/call_source.cpp";
  static constexpr std::string_view kRoot =
      kSelf.ends_with(kTail) ? kSelf.substr(0, kSelf.size() - kTail.size()) : std::string_view{};
  std::string_view path = file != nullptr ? file : "";
  if (!kRoot.empty() && path.starts_with(kRoot)) path.remove_prefix(kRoot.size());
  while (path.starts_with("./")) path.remove_prefix(2);
  return path;
}

namespace {

void append_source(std::string& text, const CallSource& source) {
  const auto add = [&text](const CodeLine& at) {
    text += repository_path(at.file);
    text += ':';
    text += std::to_string(at.line);
  };
  add(source.at);
  for (std::size_t k = 0; k < source.depth; ++k) {
    text += '<';
    add(source.caller(k));
  }
}

}  // namespace

std::string source_text(const CallSource& source) {
  std::string text;
  append_source(text, source);
  return text;
}

void append_with_source(std::string& out, std::string_view line, const CallSource& source) {
  out.append(line.substr(0, line.size() - 1));
  out += '\t';
  append_source(out, source);
  out += '\n';
}

}  // namespace device
