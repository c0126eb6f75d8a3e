// The window's screenshots without a display: which folder they go to, their names, and
// that each is the PNG orbiflux-render writes, whole or not at all, never over a file.
#include "player/view/screenshot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/fd_writer.h"
#include "common/png_writer.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using player::view::Saved;
using testing_support::file_contents;
using testing_support::TempDir;

// The parent folders are made first because ofstream does not create them. The stream is a
// temporary, so the file is closed by the end of the statement and can be read on the next line.
// Text already in the file is replaced.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The umask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
// the whole process: a file created by another thread between the two calls would get the wrong
// permissions. With a mask of 022, the screenshot test expects 0666 & ~022, which is 0644.
mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Runs of seven pixels take each value from 0 to 15 in turn: pixels 0 to 6 are 0, pixels 7 to 13
// are 1, and at pixel 112 it is 0 again. All sixteen values occur, so a picture with wrong colours
// or shifted pixels would not match.
device::Canvas test_canvas() {
  device::Canvas c;
  const std::span<std::uint8_t> px = c.writable_pixels();
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i / 7) % 16);
  return c;
}

// What orbiflux-render --png writes for the canvas at the scale.
std::string rendered(const TempDir& temp, const device::Canvas& canvas, int scale) {
  const std::string path = temp / "rendered.png";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  tools::FdWriter out(fd, nullptr);
  std::string error;
  EXPECT_TRUE(tools::write_png(out, canvas, scale, error)) << error;
  close(fd);
  std::string bytes = file_contents(path);
  fs::remove(path);
  return bytes;
}

TEST(Screenshot, GoesToThePicturesFolderTheUserNames) {
  const TempDir temp("pictures");
  const fs::path home = temp / "home";
  const fs::path config = temp / "config";
  fs::create_directories(home / "Bilder");
  fs::create_directories(home / "my \"shots\"");
  fs::create_directories(temp / "elsewhere");
  const std::string elsewhere = temp / "elsewhere";
  const std::string home_s = home.string();
  const std::string config_s = config.string();
  const fs::path dirs = config / "user-dirs.dirs";
  struct Case {
    const char* what;
    const char* pictures;  // XDG_PICTURES_DIR
    const char* config;    // XDG_CONFIG_HOME
    std::string file;      // user-dirs.dirs, "" for none
    fs::path want;
  };
  const Case cases[] = {
      {"the variable", elsewhere.c_str(), config_s.c_str(), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", elsewhere},
      {"the variable, even where there is no such folder", "/nowhere", nullptr, "", "/nowhere"},
      {"an empty variable counts as unset", "", config_s.c_str(), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       home / "Bilder"},
      // The XDG rules: a relative path in the variable is invalid and ignored.
      {"a relative variable is ignored", "shots", config_s.c_str(), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       home / "Bilder"},
      {"a relative variable is ignored, to the working folder", "./shots", config_s.c_str(), "", ""},
      {"the file, under $HOME", nullptr, config_s.c_str(),
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       home / "Bilder"},
      {"the file, escapes as the shell reads them", nullptr, config_s.c_str(),
       "XDG_PICTURES_DIR=\"$HOME/my \\\"shots\\\"\"\n", home / "my \"shots\""},
      {"the file, a whole path; the last setting counts", nullptr, config_s.c_str(),
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIR=\"" + elsewhere + "\"\n", elsewhere},
      {"the file naming a folder that is not there", nullptr, config_s.c_str(),
       "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""},
      {"the file with a relative path", nullptr, config_s.c_str(), "XDG_PICTURES_DIR=\"Bilder\"\n", ""},
      {"the file with another variable", nullptr, config_s.c_str(), "XDG_PICTURES_DIR=\"$HOMEX/Bilder\"\n", ""},
      {"the file unquoted, as the shell reads it too", nullptr, config_s.c_str(), "XDG_PICTURES_DIR=$HOME/Bilder\n",
       home / "Bilder"},
      {"no file", nullptr, config_s.c_str(), "", ""},
  };
  for (const Case& c : cases) {
    fs::remove(dirs);
    if (!c.file.empty()) put(dirs, c.file);
    EXPECT_EQ(player::view::pictures_folder({c.pictures, c.config, home_s.c_str()}), c.want) << c.what;
  }
  // Without XDG_CONFIG_HOME (or with one that is not a whole path) it is ~/.config.
  put(home / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(player::view::pictures_folder({nullptr, nullptr, home_s.c_str()}), home / "Bilder");
  EXPECT_EQ(player::view::pictures_folder({nullptr, "relative", home_s.c_str()}), home / "Bilder");
  EXPECT_EQ(player::view::pictures_folder({nullptr, nullptr, nullptr}), fs::path());
}

TEST(Screenshot, NamedByTheShowTime) {
  EXPECT_EQ(player::view::screenshot_name(11800), "orbiflux-011800.png");
  EXPECT_EQ(player::view::screenshot_name(0), "orbiflux-000000.png");
  EXPECT_EQ(player::view::screenshot_name(87964, 2), "orbiflux-087964-2.png");
  EXPECT_EQ(player::view::screenshot_name(1234567, 13), "orbiflux-1234567-13.png");
}

// The same bytes as orbiflux-render's PNG at the scale; a second one at the same show
// time takes the next name, and a file of a name is never touched; nothing else is left
// in the folder.
TEST(Screenshot, IsTheRenderersPngAndNeverReplacesAFile) {
  const TempDir temp("screenshot");
  const device::Canvas canvas = test_canvas();
  put(fs::path(temp / "orbiflux-011800-2.png"), "the user's own");
  const Saved first = player::view::save_screenshot(canvas, 2, 11800, temp.path());
  const Saved second = player::view::save_screenshot(canvas, 2, 11800, temp.path());
  const Saved other = player::view::save_screenshot(canvas, 1, 4000, temp.path());
  ASSERT_TRUE(first.ok && second.ok && other.ok) << first.line << second.line << other.line;
  EXPECT_EQ(first.path, fs::path(temp / "orbiflux-011800.png"));
  EXPECT_EQ(second.path, fs::path(temp / "orbiflux-011800-3.png"));
  EXPECT_EQ(first.line, "orbiflux: screenshot saved as " + (temp / "orbiflux-011800.png"));
  EXPECT_EQ(file_contents(first.path), rendered(temp, canvas, 2));
  EXPECT_EQ(file_contents(second.path), rendered(temp, canvas, 2));
  EXPECT_EQ(file_contents(other.path), rendered(temp, canvas, 1));
  EXPECT_EQ(file_contents(temp / "orbiflux-011800-2.png"), "the user's own");
  EXPECT_EQ(temp.names(), (std::vector<std::string>{"orbiflux-004000.png", "orbiflux-011800-2.png",
                                                     "orbiflux-011800-3.png", "orbiflux-011800.png"}));
  // As a new file of the user's would be: the umask decides.
  EXPECT_EQ(fs::status(first.path).permissions() & fs::perms::all, fs::perms(0666 & ~current_umask()));
}

TEST(Screenshot, WhereItCannotBeWrittenItSaysWhyAndLeavesNothing) {
  const TempDir temp("screenshot");
  const device::Canvas canvas = test_canvas();
  const Saved missing = player::view::save_screenshot(canvas, 1, 500, temp / "missing");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.line, "orbiflux: no screenshot: cannot write into " + (temp / "missing") +
                              ": No such file or directory");
  put(fs::path(temp / "a file"), "");
  EXPECT_FALSE(player::view::save_screenshot(canvas, 1, 500, temp / "a file").ok);

  // Past a file size limit: the write fails (no signal ends the program) and nothing is
  // left behind. In a child, which the limit cannot outlive.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    const Saved s = player::view::save_screenshot(canvas, 4, 500, temp.path());
    const bool said = s.line == "orbiflux: no screenshot: cannot write into " + temp.path() + ": File too large";
    _exit(!s.ok && said ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(temp.names(), std::vector<std::string>{"a file"});
}

}  // namespace
