#include "player/view/screenshot.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fd_writer.h"
#include "common/png_writer.h"
#include "common/printable.h"
#include "common/temp_beside.h"
#include "common/unnamed_file.h"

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

// A file being written: unnamed in its folder where the system can (nothing of it is
// left by a program killed while it writes), else under a hidden name beside the first
// name. Gone when dropped, unless it has been given its name.
class Unnamed {
 public:
  explicit Unnamed(const fs::path& folder, const fs::path& first_name) {
    fd_ = tools::open_unnamed(folder);
    if (fd_ >= 0 || !tools::unnamed_unsupported(errno)) return;
    temp_ = tools::create_file_beside(folder / first_name, "part", fd_);
    // A named temporary is made private; the picture gets what a new file would.
    if (fd_ >= 0) fchmod(fd_, tools::bits_under_umask(0666));
  }
  ~Unnamed() {
    if (fd_ >= 0) close(fd_);
    if (!temp_.empty()) unlink(temp_.c_str());
  }
  Unnamed(const Unnamed&) = delete;
  Unnamed& operator=(const Unnamed&) = delete;

  int fd() const { return fd_; }

  // Gives it the name, unless something has it already (false, errno EEXIST) or it
  // cannot be named there (false, errno says why).
  bool name(const fs::path& path) {
    if (temp_.empty()) return tools::link_unnamed(fd_, path);
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      temp_.clear();
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    // A hard link never replaces a file either.
    if (link(temp_.c_str(), path.c_str()) != 0) return false;
    unlink(temp_.c_str());
    temp_.clear();
    return true;
  }

 private:
  int fd_ = -1;
  std::string temp_;  // the hidden name, while it has one
};

// A file size limit reached while writing is a write error to report (EFBIG), not the
// end of the show.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &was_);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &was_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction was_ {};
};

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
  const FileSizeSignalIgnored no_signal;
  Unnamed file(where, screenshot_name(show_ms));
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
