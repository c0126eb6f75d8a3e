/*
 * Encodes a palette canvas or an RGB image as a PNG through libpng. The write_png overloads wrap
 * their input in a RowSource and allocate one row buffer, then encode pulls image rows through
 * that buffer one at a time. Horizontal enlarging happens in the source, vertical enlarging in
 * encode, which writes the same row repeatedly. Error text travels in the caller's string:
 * on_png_error fills it, and finish supplies a text if a failure left it empty.
 */
#include "png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace tools {
namespace {

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng does not allow an error handler to return. The jump lands at the setjmp in encode,
  // after the message has been copied.
  png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Each pixel of a row, before enlarging, as it goes into the PNG.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Fills row (row_bytes of it) with image row y.
  virtual void fill(png_byte* row, int y) const = 0;
};

// libpng reports errors by longjmp, so everything between setjmp and the end lives in
// this function and has trivial destructors; the row buffer belongs to the caller. Each
// source row is written repeat times.
bool encode(std::FILE* out, png_uint_32 width, png_uint_32 height, int colour_type, int bit_depth, int rows,
            int repeat, const RowSource& source, png_byte* row, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // A failed allocation and a later libpng error share this cleanup, since
  // png_destroy_write_struct accepts a null info. Both pointers are set before setjmp and not
  // changed until the end, so they still hold their values after a jump.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
      palette[i] = {device::vga_palette[i].r, device::vga_palette[i].g, device::vga_palette[i].b};
    }
    png_set_PLTE(png, info, palette, 16);
  }
  png_write_info(png, info);
  // rows * repeat must equal the height given in the header: 100 source rows at repeat 3 make 300
  // PNG rows from 100 fills.
  for (int y = 0; y < rows; ++y) {
    source.fill(row, y);
    for (int k = 0; k < repeat; ++k) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Two pixels a byte: the palette has 16 entries, so 4 bits index it.
class IndexedRows final : public RowSource {
 public:
  IndexedRows(const device::Canvas& canvas, const Region& region, int scale)
      : canvas_(canvas), region_(region), scale_(scale) {}
  // Rounded up, so an odd width gets a last half-used byte: 3 pixels take 2 bytes.
  std::size_t row_bytes() const { return (static_cast<std::size_t>(region_.width) * scale_ + 1) / 2; }
  void fill(png_byte* row, int y) const override {
    const std::uint8_t* in = canvas_.row(region_.y + y) + region_.x;
    const auto width = static_cast<std::size_t>(region_.width) * scale_;
    // The pixels are ORed in below, so bits left from the previous row would mix with the new
    // ones.
    std::fill(row, row + row_bytes(), png_byte{0});
    for (std::size_t x = 0; x < width; ++x) {
      const auto index = static_cast<png_byte>(in[x / static_cast<std::size_t>(scale_)] & 15);
      // The left pixel of a pair takes the high four bits. At scale 2, x = 5 reads in[2] and lands
      // in the low half of row[2].
      row[x / 2] |= static_cast<png_byte>((x % 2 == 0) ? index << 4 : index);
    }
  }

 private:
  const device::Canvas& canvas_;
  Region region_;
  int scale_;
};

class RgbRows final : public RowSource {
 public:
  explicit RgbRows(const RgbImage& image) : image_(image) {}
  std::size_t row_bytes() const { return static_cast<std::size_t>(image_.width) * 3; }
  void fill(png_byte* row, int y) const override {
    for (int x = 0; x < image_.width; ++x, row += 3) {
      const device::Rgb& c = image_.at(x, y);
      row[0] = c.r;
      row[1] = c.g;
      row[2] = c.b;
    }
  }

 private:
  const RgbImage& image_;
};

// encode can fail without a message when libpng cannot allocate its structs.
bool finish(bool encoded, std::string& error) {
  if (!encoded && error.empty()) error = "out of memory";
  return encoded;
}

}  // namespace

bool write_png(std::FILE* out, const device::Canvas& canvas, int scale, std::string& error) {
  return write_png(out, canvas, Region{}, scale, error);
}

// The region must lie within the canvas, because its offsets are added to the row pointer as they
// are.
bool write_png(std::FILE* out, const device::Canvas& canvas, const Region& region, int scale, std::string& error) {
  const IndexedRows rows(canvas, region, scale);
  std::vector<png_byte> row(rows.row_bytes());
  // finish takes an empty string to mean that no message came, so old text must go first.
  error.clear();
  const auto width = static_cast<png_uint_32>(region.width * scale);
  const auto height = static_cast<png_uint_32>(region.height * scale);
  return finish(encode(out, width, height, PNG_COLOR_TYPE_PALETTE, 4, region.height, scale, rows, row.data(), error),
                error);
}

bool write_png(std::FILE* out, const RgbImage& image, std::string& error) {
  const RgbRows rows(image);
  std::vector<png_byte> row(rows.row_bytes());
  error.clear();
  const auto width = static_cast<png_uint_32>(image.width);
  const auto height = static_cast<png_uint_32>(image.height);
  return finish(encode(out, width, height, PNG_COLOR_TYPE_RGB, 8, image.height, 1, rows, row.data(), error), error);
}

}  // namespace tools
