// Takes a still of the show's window as it is on the screen, for the README: finds the
// window on $DISPLAY, sizes it, presses the keys given, and writes its pixels as an RGB
// PNG once the last key's answer is on view; then closes the window.
//   window_shot OUT.png WIDTH HEIGHT [KEY...]   (keys by X keysym name, e.g. space, Next)
// Exits 0 once the still is written, 1 if the window does not appear or the PNG cannot
// be written, 2 for a bad command line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/fd_writer.h"
#include "common/png_writer.h"
#include "tests/support/x_harness.h"

namespace {

bool size_of(std::string_view s, int& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size() && out >= 1 && out <= 4096;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  int height = 0;
  if (argc < 4 || !size_of(argv[2], width) || !size_of(argv[3], height)) {
    std::fprintf(stderr, "usage: window_shot OUT.png WIDTH HEIGHT [KEY...]\n");
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  xharness::XClient client(display != nullptr ? display : "");
  const unsigned long window = client.find_window("Orbiflux", std::chrono::seconds(30));
  if (window == 0) {
    std::fprintf(stderr, "window_shot: no window titled Orbiflux\n");
    return 1;
  }
  client.move_pointer(0, 0);
  client.move_resize(window, 0, 0, width, height);
  for (int i = 4; i < argc; ++i) {
    client.press_key(window, argv[i]);
    // Each key answered before the next: a seek back plays the show again up to there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::optional<xharness::Image> shot = client.capture(window);
  client.request_close(window);
  if (!shot) {
    std::fprintf(stderr, "window_shot: the window could not be read\n");
    return 1;
  }
  tools::RgbImage image;
  image.width = shot->width;
  image.height = shot->height;
  for (const std::uint32_t p : shot->rgb) {
    image.pixels.push_back({static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                            static_cast<std::uint8_t>(p)});
  }
  // A new file only: the script gives a fresh name and moves the still into place.
  const int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  std::string error;
  bool written = false;
  if (fd < 0) {
    error = std::strerror(errno);
  } else {
    tools::FdWriter out(fd, nullptr);
    written = tools::write_png(out, image, error);
    if (close(fd) != 0 && written) {
      written = false;
      error = std::strerror(errno);
    }
  }
  if (written) return 0;
  std::fprintf(stderr, "window_shot: cannot write %s: %s\n", argv[1], error.c_str());
  return 1;
}
