#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace device {

// The screen: one byte per pixel holding a palette index 0..15, rows top to bottom.
//
// A canvas also remembers which rows were written since it was last looked at, so that
// whoever keeps a copy of it (a window, a video) compares only those rows at each wait
// rather than the whole screen. Every write goes through row(), rows(),
// writable_pixels() or fill(), which note the rows; a look (ChangeTracker) starts a new
// period of writes. A canvas and the looks at it belong to one thread at a time. Two
// canvases are equal when their pixels are.
//
// Noting is on the painter's path, so it is a bit a row, and a run of rows is set a word
// of 64 rows at a time: a primitive notes its rows once for a few word writes. A look
// then stamps the rows noted since the last one with the period that ends, for whoever
// looks less often.
class Canvas {
 public:
  static constexpr int width = 640;
  static constexpr int height = 480;

  Canvas() : id_(new_id()) {}
  // A copy is a canvas of its own, which nobody has looked at yet.
  Canvas(const Canvas& other) : pixels_(other.pixels_), id_(new_id()) {}
  // Every row counts as written. The canvas stays the one it was (its id).
  // cppcheck-suppress operatorEqVarError
  Canvas& operator=(const Canvas& other) {
    pixels_ = other.pixels_;
    wrote_all();
    return *this;
  }

  std::uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width + x]; }
  const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width; }
  // Row y, to be written.
  std::uint8_t* row(int y) { return rows(y, y); }
  // Rows y0 to y1 (both included, y0 <= y1) of one column or more, to be written: the
  // start of row y0, the rest at steps of width.
  std::uint8_t* rows(int y0, int y1) {
    note(y0, y1);
    return pixels_.data() + static_cast<std::size_t>(y0) * width;
  }

  std::span<const std::uint8_t> pixels() const { return pixels_; }
  // Every pixel, to be written.
  std::span<std::uint8_t> writable_pixels() {
    wrote_all();
    return pixels_;
  }
  void fill(std::uint8_t colour) {
    wrote_all();
    std::fill(pixels_.begin(), pixels_.end(), colour);
  }

  friend bool operator==(const Canvas& a, const Canvas& b) { return a.pixels_ == b.pixels_; }

  // What a look needs: which canvas this is, and when each row was last written.
  std::uint64_t id() const { return id_; }
  // Starts a new period of writes; rows written from now on have a period of at least
  // the one returned.
  std::uint64_t look() const {
    for (std::size_t w = 0; w < noted_.size(); ++w) {
      for (std::uint64_t bits = noted_[w]; bits != 0; bits &= bits - 1) {
        written_[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = period_;
      }
    }
    noted_.fill(0);
    return ++period_;
  }
  // The period in which row y was last written.
  std::uint64_t written(int y) const {
    return (noted_[word(y)] >> bit(y) & 1U) != 0 ? period_ : written_[static_cast<std::size_t>(y)];
  }

 private:
  static constexpr std::uint64_t kAll = ~std::uint64_t{0};
  static constexpr std::size_t word(int y) { return static_cast<std::size_t>(y) / 64; }
  static constexpr unsigned bit(int y) { return static_cast<unsigned>(y) % 64; }

  static std::uint64_t new_id() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
  }
  // Sets the bits of rows y0 to y1, a word at a time.
  void note(int y0, int y1) {
    const std::uint64_t from = kAll << bit(y0);
    const std::uint64_t to = kAll >> (63 - bit(y1));
    if (word(y0) == word(y1)) {
      noted_[word(y0)] |= from & to;
      return;
    }
    noted_[word(y0)] |= from;
    for (std::size_t w = word(y0) + 1; w < word(y1); ++w) noted_[w] = kAll;
    noted_[word(y1)] |= to;
  }
  void wrote_all() { note(0, height - 1); }

  std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0);
  std::uint64_t id_;
  mutable std::uint64_t period_ = 0;
  // The rows written in this period, row y at bit y % 64 of word y / 64.
  mutable std::array<std::uint64_t, (height + 63) / 64> noted_{};
  // The period in which each row was last written, up to the last look.
  mutable std::array<std::uint64_t, height> written_{};
};

struct Rgb {
  std::uint8_t r, g, b;
};

// The sixteen standard VGA colours. The DAC has 6 bits per channel and the palette uses
// the levels 0, 21, 42 and 63, which scale to 0x00, 0x55, 0xAA and 0xFF in 8 bits.
inline constexpr std::array<Rgb, 16> vga_palette{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

}  // namespace device
