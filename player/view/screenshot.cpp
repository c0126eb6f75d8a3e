#include "player/view/screenshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>


#include "common/fd_writer.h"
#include "common/new_file.h"
#include "common/png_writer.h"
#include "common/printable.h"

namespace player::view {

using device::Canvas;

namespace {

namespace fs = std::filesystem;

// Names tried at one show time before giving up.
constexpr int kMostNames = 10000;

// The value of a line KEY="VALUE" of user-dirs.dirs, which the shell would read:
// backslashes escaping, "$HOME" at its start standing for the home folder.
// Other values (relative paths, other variables) are not for this file, and are skipped.
std::optional<fs::path> dirs_value(std::string_view line, std::string_view key, const char* home) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.substr(0, key.size()) != key || line.substr(key.size(), 1) != "=") return std::nullopt;
  line.remove_prefix(key.size() + 1);
  // Quoted, or a plain word up to a blank; within quotes a backslash escapes.
  const bool quoted = !line.empty() && line.front() == '"';
  std::string value;
  bool closed = !quoted;
  for (std::size_t i = quoted ? 1 : 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (quoted ? line[i] == '"' : line[i] == ' ' || line[i] == '\t') {
      closed = true;
      break;
    } else {
      value += line[i];
    }
  }
  if (!closed) return std::nullopt;
  constexpr std::string_view kHome = "$HOME";
  if (std::string_view(value).substr(0, kHome.size()) == kHome &&
      (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    if (home == nullptr || *home == '\0') return std::nullopt;
    return fs::path(home + value.substr(kHome.size()));
  }
  if (value.empty() || value.front() != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> user_dirs_pictures(const PicturesEnv& env) {
  fs::path config;
  if (env.xdg_config_home != nullptr && *env.xdg_config_home == '/') {
    config = env.xdg_config_home;
  } else if (env.home != nullptr && *env.home != '\0') {
    config = fs::path(env.home) / ".config";
  } else {
    return std::nullopt;
  }
  std::ifstream in(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  for (std::string line; std::getline(in, line);) {
    // As the shell reads the file, the last setting counts.
    if (auto value = dirs_value(line, "XDG_PICTURES_DIR", env.home)) found = std::move(value);
  }
  return found;
}

std::string shown(const fs::path& path) {
  std::error_code ec;
  const fs::path whole = fs::absolute(path, ec);
  return tools::printable((ec ? path : whole).lexically_normal().string());
}

Saved failed(const fs::path& folder, const std::string& why) {
  Saved s;
  s.line = "orbiflux: no screenshot: cannot write into " + shown(folder) + ": " + why;
  return s;
}

}  // namespace

PicturesEnv pictures_env() {
  return {std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")};
}

fs::path pictures_folder(const PicturesEnv& env) {
  // As every XDG variable, it must be a whole path: a relative one is invalid, and ignored.
  if (env.xdg_pictures_dir != nullptr && *env.xdg_pictures_dir == '/') return env.xdg_pictures_dir;
  std::error_code ec;
  if (const std::optional<fs::path> p = user_dirs_pictures(env); p && fs::is_directory(*p, ec)) return *p;
  return {};
}

std::int64_t show_ms_into_wait(std::int64_t start_ms, int length_ms, std::int64_t into_ms) {
  return start_ms + std::clamp<std::int64_t>(into_ms, 0, std::max(0, length_ms - 1));
}

std::string screenshot_name(std::int64_t show_ms, int n) {
  char name[64];
  if (n <= 1) {
    std::snprintf(name, sizeof name, "orbiflux-%06lld.png", static_cast<long long>(show_ms));
  } else {
    std::snprintf(name, sizeof name, "orbiflux-%06lld-%d.png", static_cast<long long>(show_ms), n);
  }
  return name;
}

Saved save_screenshot(const Canvas& canvas, int scale, std::int64_t show_ms, const fs::path& folder) {
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  tools::NewFile file(where, screenshot_name(show_ms));
  if (file.fd() < 0) return failed(where, std::strerror(errno));
  tools::FdWriter out(file.fd(), nullptr, std::size_t{64} << 10);
  std::string error;
  if (!tools::write_png(out, canvas, scale, error)) return failed(where, error);
  for (int n = 1; n <= kMostNames; ++n) {
    const fs::path path = where / screenshot_name(show_ms, n);
    if (file.name(path)) {
      Saved s;
      s.ok = true;
      s.path = path;
      s.line = "orbiflux: screenshot saved as " + shown(path);
      return s;
    }
    if (errno != EEXIST) return failed(where, std::strerror(errno));
  }
  return failed(where, "every name for show time " + std::to_string(show_ms) + " ms is taken");
}

}  // namespace player::view
