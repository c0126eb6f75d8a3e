/*
 * Decodes PNG files with libpng's simplified API: one reader keeps palette indices, the other RGB
 * triples, and canvas_of copies the first one's indices onto a canvas. Both readers check the
 * format found in the header before they ask for pixels, because libpng would otherwise convert
 * another kind of image without complaint.
 */
#include "tests/support/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace testing_support {

std::optional<IndexedImage> read_indexed_png(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return std::nullopt;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_stdio(&img, f.get()) == 0) return std::nullopt;
  if ((img.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
    // Needed when leaving early; png_image_finish_read frees the image itself, even when it fails.
    png_image_free(&img);
    return std::nullopt;
  }
  // Set before the size macros below, which work from it: one byte a pixel, three a palette entry.
  img.format = PNG_FORMAT_RGB_COLORMAP;
  IndexedImage image;
  image.width = static_cast<int>(img.width);
  image.height = static_cast<int>(img.height);
  image.index.assign(PNG_IMAGE_SIZE(img), 0);
  std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(img));
  if (png_image_finish_read(&img, nullptr, image.index.data(), 0, colormap.data()) == 0) return std::nullopt;
  // Reading may lower colormap_entries below what the buffer was sized for, so both bounds count.
  // With two entries, i is 0 and then 3.
  for (std::size_t i = 0; i + 2 < colormap.size() && i / 3 < img.colormap_entries; i += 3) {
    image.palette.push_back({colormap[i], colormap[i + 1], colormap[i + 2]});
  }
  return image;
}

std::optional<device::Canvas> canvas_of(const IndexedImage& image) {
  device::Canvas canvas;
  const std::span<std::uint8_t> pixels = canvas.writable_pixels();
  // Guards the copy below, which would overrun a smaller canvas.
  if (image.index.size() != pixels.size()) return std::nullopt;
  std::copy(image.index.begin(), image.index.end(), pixels.begin());
  return canvas;
}

std::optional<RgbImage> read_rgb_png(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return std::nullopt;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_stdio(&img, f.get()) == 0) return std::nullopt;
  // An exact match, so grey, alpha, 16-bit and palette images are all turned away.
  if (img.format != PNG_FORMAT_RGB) {
    png_image_free(&img);
    return std::nullopt;
  }
  RgbImage image;
  image.width = static_cast<int>(img.width);
  image.height = static_cast<int>(img.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  if (png_image_finish_read(&img, nullptr, image.pixels.data(), 0, nullptr) == 0) return std::nullopt;
  return image;
}

}  // namespace testing_support
