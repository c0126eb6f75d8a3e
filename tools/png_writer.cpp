#include "png_writer.h"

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

// libpng reports errors by longjmp, so everything between setjmp and the end lives in
// this function and has trivial destructors; the row buffer belongs to the caller.
bool encode(Context& context, const device::Canvas& canvas, int scale, png_byte* row) {
  const auto width = static_cast<png_uint_32>(device::Canvas::width * scale);
  const auto height = static_cast<png_uint_32>(device::Canvas::height * scale);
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
  png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = {device::vga_palette[i].r, device::vga_palette[i].g, device::vga_palette[i].b};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  const png_uint_32 row_bytes = (width + 1) / 2;
  for (int y = 0; y < device::Canvas::height; ++y) {
    const std::uint8_t* in = canvas.row(y);
    std::fill(row, row + row_bytes, png_byte{0});
    for (png_uint_32 x = 0; x < width; ++x) {
      const auto index = static_cast<png_byte>(in[x / static_cast<png_uint_32>(scale)] & 15);
      row[x / 2] |= static_cast<png_byte>((x % 2 == 0) ? index << 4 : index);
    }
    for (int k = 0; k < scale; ++k) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(FdWriter& out, const device::Canvas& canvas, int scale, std::string& error) {
  // Two pixels a byte: the palette has 16 entries, so 4 bits index it.
  std::vector<png_byte> row((static_cast<std::size_t>(device::Canvas::width) * scale + 1) / 2);
  Context context{&out, {}};
  error.clear();
  if (encode(context, canvas, scale, row.data()) && out.flush()) return true;
  if (out.error() != 0) {
    error = std::strerror(out.error());
  } else {
    error = context.message[0] != '\0' ? context.message : "insufficient memory";
  }
  return false;
}

}  // namespace tools
