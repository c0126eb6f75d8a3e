#include "player/view/timeline.h"

#include <algorithm>
#include <string_view>

#include "device/font8x8.h"

namespace player::view {

using device::Chapter;
using device::Glyph;
using device::glyph;
using device::PlayerStatus;
using device::picture::Layout;
using device::picture::Overlay;
using device::picture::Rect;

namespace {

// Heights and margins in font pixels: the text's row, then the bar's.
constexpr int kHeight = 20;
constexpr int kSide = 4;       // left and right of the text and the bar
constexpr int kTextTop = 3;
constexpr int kMarksTop = 13;  // chapter marks and the position reach from here
constexpr int kMarksHeight = 6;
constexpr int kBarTop = 15;    // the bar itself, thinner
constexpr int kBarHeight = 2;
constexpr int kGap = 2;        // characters between the texts

// Straight ARGB. The background lets the picture show through, dimmed, where the
// timeline lies over it; over the margin it is plain black.
constexpr std::uint32_t kBackground = 0xC0000000;
constexpr std::uint32_t kText = 0xFFFFFFFF;
constexpr std::uint32_t kPausedText = 0xFFFFFF55;
constexpr std::uint32_t kToCome = 0xFF555555;
constexpr std::uint32_t kPlayed = 0xFFAAAAAA;
constexpr std::uint32_t kChapterMark = 0xFFFFFF55;
constexpr std::uint32_t kPosition = 0xFFFFFFFF;

class Image {
 public:
  explicit Image(Overlay& overlay) : o_(overlay) {}

  // A rectangle in overlay pixels, clipped to the overlay.
  void fill(int x, int y, int w, int h, std::uint32_t argb) {
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min(o_.at.w, x + w);
    const int y1 = std::min(o_.at.h, y + h);
    for (int yy = y0; yy < y1; ++yy) {
      std::fill(o_.argb.begin() + static_cast<std::ptrdiff_t>(yy) * o_.at.w + x0,
                o_.argb.begin() + static_cast<std::ptrdiff_t>(yy) * o_.at.w + x1, argb);
    }
  }

  // Text with its top-left corner at (x, y), each font pixel unit x unit; returns the x
  // after it.
  int text(int x, int y, int unit, std::string_view s, std::uint32_t argb) {
    for (const char c : s) {
      const Glyph& g = glyph(static_cast<unsigned char>(c));
      for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
          if ((g[static_cast<std::size_t>(row)] & (0x80U >> col)) != 0) {
            fill(x + col * unit, y + row * unit, unit, unit, argb);
          }
        }
      }
      x += 8 * unit;
    }
    return x;
  }

 private:
  Overlay& o_;
};

int text_width(std::string_view s, int unit) { return static_cast<int>(s.size()) * 8 * unit; }

}  // namespace

TimelinePlace place_timeline(const Layout& layout, int height_px) {
  TimelinePlace t;
  t.unit = std::max(1, layout.scale);
  const Rect& p = layout.picture;
  const int h = kHeight * t.unit;
  const int below = p.y + p.h;
  // Right below the picture when the margin holds it, else as low as the window goes.
  t.box = {p.x, std::max(0, std::min(below, height_px - h)), p.w, std::min(h, height_px)};
  t.bar_x0 = t.box.x + kSide * t.unit;
  t.bar_x1 = std::max(t.bar_x0 + 1, t.box.x + t.box.w - kSide * t.unit - 1);
  t.bar_y = t.box.y + kBarTop * t.unit;
  return t;
}

int timeline_x(const TimelinePlace& place, std::int64_t ms, std::int64_t length_ms) {
  const std::int64_t span = place.bar_x1 - place.bar_x0;
  if (length_ms <= 0) return place.bar_x0;
  const std::int64_t t = std::clamp<std::int64_t>(ms, 0, length_ms);
  return place.bar_x0 + static_cast<int>((t * span + length_ms / 2) / length_ms);
}

std::optional<std::int64_t> timeline_ms_at(const TimelinePlace& place, std::int64_t length_ms, int x, int y) {
  const Rect& b = place.box;
  if (y < b.y || y >= b.y + b.h || x < b.x || x >= b.x + b.w) return std::nullopt;
  const std::int64_t span = place.bar_x1 - place.bar_x0;
  const std::int64_t dx = std::clamp(x, place.bar_x0, place.bar_x1) - place.bar_x0;
  return (dx * length_ms + span / 2) / span;
}

Overlay draw_timeline(const PlayerStatus& status, const TimelinePlace& place) {
  Overlay o;
  o.at = place.box;
  o.argb.assign(static_cast<std::size_t>(o.at.w) * static_cast<std::size_t>(o.at.h), kBackground);
  Image image(o);
  const int u = place.unit;

  int x = kSide * u;
  const std::string_view chapter =
      status.chapter < status.chapters.size() ? status.chapters[status.chapter].name : std::string_view();
  for (const std::string_view s : {std::string_view(status.time_text), std::string_view(status.speed_text), chapter}) {
    x = image.text(x, kTextTop * u, u, s, kText) + kGap * 8 * u;
  }
  if (status.paused) {
    constexpr std::string_view kPaused = "paused";
    image.text(o.at.w - kSide * u - text_width(kPaused, u), kTextTop * u, u, kPaused, kPausedText);
  }

  // The bar, played up to the position; a mark at each chapter's start; the position.
  const int left = place.bar_x0 - o.at.x;
  const int right = place.bar_x1 - o.at.x;
  const int now = timeline_x(place, status.show_ms, status.length_ms) - o.at.x;
  image.fill(left, kBarTop * u, right - left + 1, kBarHeight * u, kToCome);
  image.fill(left, kBarTop * u, now - left + 1, kBarHeight * u, kPlayed);
  for (const Chapter& c : status.chapters) {
    image.fill(timeline_x(place, c.start_ms, status.length_ms) - o.at.x, kMarksTop * u, u, kMarksHeight * u,
               kChapterMark);
  }
  const int knob = std::max(2, u);
  image.fill(now - knob / 2, kMarksTop * u, knob, kMarksHeight * u, kPosition);
  return o;
}

}  // namespace player::view
