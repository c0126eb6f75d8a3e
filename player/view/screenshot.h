#pragma once
// Screenshots from the window: the canvas on view written as the same indexed PNG that
// orbiflux-render --png writes, at the window's scale, named by its show time, into the
// user's pictures folder. No SDL.
#include <cstdint>
#include <filesystem>
#include <string>

#include "device/canvas.h"

namespace player::view {

// The environment variables that say where pictures go, as getenv gives them (null when
// unset).
struct PicturesEnv {
  const char* xdg_pictures_dir = nullptr;
  const char* xdg_config_home = nullptr;
  const char* home = nullptr;
};
PicturesEnv pictures_env();

// Where screenshots go: $XDG_PICTURES_DIR where it is a whole path (the XDG rules take a
// relative one for invalid); else the XDG_PICTURES_DIR that the user's
// user-dirs.dirs sets ($XDG_CONFIG_HOME/user-dirs.dirs, by default
// ~/.config/user-dirs.dirs), when the folder it names exists; else the working folder
// (an empty path).
std::filesystem::path pictures_folder(const PicturesEnv& env);

// The nth screenshot's name at show time ms: orbiflux-011800.png, then
// orbiflux-011800-2.png, orbiflux-011800-3.png...; six digits or more.
std::string screenshot_name(std::int64_t show_ms, int n = 1);

// The show time on view into_ms milliseconds into a wait that began at show time
// start_ms and holds length_ms: a wait's picture is on view up to, not at, its end.
std::int64_t show_ms_into_wait(std::int64_t start_ms, int length_ms, std::int64_t into_ms);

struct Saved {
  bool ok = false;
  std::filesystem::path path;  // where it went
  std::string line;            // the one line to say: where it went, or why not
};

// Writes the canvas, each pixel a scale x scale block, into folder under the first of
// its show time's names that is free. It appears whole or not at all, and no file is
// ever replaced: it is written unnamed (or under a hidden temporary name) and then given
// its name only where none is there.
Saved save_screenshot(const device::Canvas& canvas, int scale, std::int64_t show_ms, const std::filesystem::path& folder);

}  // namespace player::view
