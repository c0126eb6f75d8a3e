// Run by the build, not shipped: writes the window's icon as a C++ header of pixels,
// from a square PNG (the one orbiflux-render makes of the show's own picture, as the
// installed icons are made). The window then has its icon without reading a file.
//
//   icon_pixels ICON.png OUT.h
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_pixels ICON.png OUT.h\n");
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, argv[1]) == 0) {
    std::fprintf(stderr, "icon_pixels: cannot read %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "icon_pixels: cannot read %s: %s\n", argv[1], image.message);
    return 1;
  }
  if (image.width != image.height) {
    std::fprintf(stderr, "icon_pixels: %s is %u x %u: an icon is square\n", argv[1], image.width, image.height);
    return 1;
  }
  // Written beside its name and renamed into place, so that a failed run leaves no
  // half header for the next build to take.
  const std::string out = argv[2];
  const std::string temp = out + ".tmp";
  {
    std::ofstream h(temp);
    h << "#pragma once\n// The window's icon, made by the build from the show's own picture (icon_pixels.cpp).\n"
         "#include <cstdint>\n\nnamespace device::window {\n\ninline constexpr int kIconSize = "
      << image.width << ";\n// 0xAARRGGBB, rows top to bottom.\ninline constexpr std::uint32_t kIconArgb["
      << image.width * image.height << "] = {";
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      const std::uint32_t argb = (std::uint32_t{rgba[i + 3]} << 24) | (std::uint32_t{rgba[i]} << 16) |
                                 (std::uint32_t{rgba[i + 1]} << 8) | std::uint32_t{rgba[i + 2]};
      char word[16];
      std::snprintf(word, sizeof word, "%s0x%08X,", (i / 4) % 8 == 0 ? "\n   " : " ", static_cast<unsigned>(argb));
      h << word;
    }
    h << "\n};\n\n}  // namespace device::window\n";
    if (!h.flush()) {
      std::fprintf(stderr, "icon_pixels: cannot write %s\n", temp.c_str());
      std::remove(temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "icon_pixels: cannot name %s\n", out.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
