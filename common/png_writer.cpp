#include "common/png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace tools {
namespace {

// What libpng's callbacks reach: the writer, and libpng's message when it gives up. The
// message is copied into a fixed buffer, so the error path allocates nothing.
struct Context {
  FdWriter* out;
  char message[128];
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* context = static_cast<Context*>(png_get_error_ptr(png));
  std::strncpy(context->message, message, sizeof context->message - 1);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// A failed write keeps its errno in the writer, where write_png finds it.
void on_png_write(png_structp png, png_bytep data, std::size_t size) {
  auto* context = static_cast<Context*>(png_get_io_ptr(png));
  if (!context->out->write(data, size)) png_error(png, "write failed");
}

void on_png_flush(png_structp /*png*/) {}

// Each pixel of a row, before enlarging, as it goes into the PNG.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Fills row (row_bytes of it) with image row y.
  virtual void fill(png_byte* row, int y) const = 0;
};

struct Shape {
  png_uint_32 width;
  png_uint_32 height;
  int colour_type;
  int bit_depth;
  int rows;    // source rows
  int repeat;  // times each source row is written
};

// libpng reports errors by longjmp, so everything between setjmp and the end lives in
// this function and has trivial destructors; the row buffer belongs to the caller.
bool encode(Context& context, const Shape& shape, const RowSource& source, png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &context, on_png_write, on_png_flush);
  png_set_IHDR(png, info, shape.width, shape.height, shape.bit_depth, shape.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (shape.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
      palette[i] = {device::vga_palette[i].r, device::vga_palette[i].g, device::vga_palette[i].b};
    }
    png_set_PLTE(png, info, palette, 16);
  }
  png_write_info(png, info);
  for (int y = 0; y < shape.rows; ++y) {
    source.fill(row, y);
    for (int k = 0; k < shape.repeat; ++k) png_write_row(png, row);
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
  std::size_t row_bytes() const { return (static_cast<std::size_t>(region_.width) * scale_ + 1) / 2; }
  void fill(png_byte* row, int y) const override {
    const std::uint8_t* in = canvas_.row(region_.y + y) + region_.x;
    const auto width = static_cast<std::size_t>(region_.width) * scale_;
    std::fill(row, row + row_bytes(), png_byte{0});
    for (std::size_t x = 0; x < width; ++x) {
      const auto index = static_cast<png_byte>(in[x / static_cast<std::size_t>(scale_)] & 15);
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

// Encodes and flushes; on failure the system's reason when a write failed, libpng's
// otherwise.
bool write(FdWriter& out, const Shape& shape, const RowSource& source, std::size_t row_bytes, std::string& error) {
  std::vector<png_byte> row(row_bytes);
  Context context{&out, {}};
  error.clear();
  if (encode(context, shape, source, row.data()) && out.flush()) return true;
  if (out.error() != 0) {
    error = std::strerror(out.error());
  } else {
    error = context.message[0] != '\0' ? context.message : "insufficient memory";
  }
  return false;
}

}  // namespace

bool write_png(FdWriter& out, const device::Canvas& canvas, int scale, std::string& error) {
  return write_png(out, canvas, Region{}, scale, error);
}

bool write_png(FdWriter& out, const device::Canvas& canvas, const Region& region, int scale, std::string& error) {
  const IndexedRows rows(canvas, region, scale);
  const Shape shape{static_cast<png_uint_32>(region.width * scale), static_cast<png_uint_32>(region.height * scale),
                    PNG_COLOR_TYPE_PALETTE, 4, region.height, scale};
  return write(out, shape, rows, rows.row_bytes(), error);
}

bool write_png(FdWriter& out, const RgbImage& image, std::string& error) {
  const RgbRows rows(image);
  const Shape shape{static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), PNG_COLOR_TYPE_RGB,
                    8, image.height, 1};
  return write(out, shape, rows, rows.row_bytes(), error);
}

}  // namespace tools
