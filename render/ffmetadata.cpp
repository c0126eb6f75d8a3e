#include "render/ffmetadata.h"

#include <string_view>

namespace tools {
namespace {

// A value as the format takes it: '=', ';', '#', '\' and a line break would otherwise
// end or split it, so each is preceded by a backslash.
std::string escaped(std::string_view value) {
  std::string text;
  for (const char c : value) {
    if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') text += '\\';
    text += c;
  }
  return text;
}

}  // namespace

std::string ffmetadata(std::span<const ClipChapter> chapters) {
  std::string text = ";FFMETADATA1\n";
  for (const ClipChapter& c : chapters) {
    text.append("[CHAPTER]\nTIMEBASE=1/1000\nSTART=")
        .append(std::to_string(c.start_ms))
        .append("\nEND=")
        .append(std::to_string(c.end_ms))
        .append("\ntitle=")
        .append(escaped(c.name))
        .append("\n");
  }
  return text;
}

}  // namespace tools
