// The graphics device: what each call puts on the canvas, at and beyond the screen's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "device/font8x8.h"
#include "tests/headless.h"
#include "device/painter.h"
#include "device/tool_controls.h"

namespace {

using device::Canvas;
using testing_support::count_colour;
using testing_support::Headless;

constexpr int W = Canvas::width;
constexpr int H = Canvas::height;

// Pixels of colour c, as (x, y) pairs.
std::vector<std::pair<int, int>> pixels_of(const Canvas& canvas, int c) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (canvas.at(x, y) == c) out.emplace_back(x, y);
    }
  }
  return out;
}

TEST(DeviceStartup, DefaultsAfterInitgraph) {
  Headless h;
  EXPECT_EQ(count_colour(h.screen(), 0), W * H) << "the screen starts black";
  line(10, 10, 20, 10);  // default colour 15, 1 pixel wide
  EXPECT_EQ(count_colour(h.screen(), 15), 11);
  bar(100, 100, 101, 101);  // default solid fill in 15
  EXPECT_EQ(count_colour(h.screen(), 15), 15);
  outtextxy(200, 200, "I");  // default font at size 1, one font pixel a pixel
  const char* const letter[8] = {
      ".####...", "..##....", "..##....", "..##....", "..##....", "..##....", ".####...", "........",
  };
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(h.screen().at(200 + x, 200 + y), letter[y][x] == '#' ? 15 : 0) << "the I at (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(count_colour(h.screen(), 15), 15 + 18) << "the line, the bar and the I, and nothing else";
}

TEST(DeviceColours, OnlyTheLowFourBitsCount) {
  struct Case {
    int colour;
    int drawn;
  };
  for (const Case c : {Case{16, 0}, Case{17, 1}, Case{255, 15}, Case{-1, 15}, Case{0x123, 3}}) {
    Headless h;
    bar(0, 0, W - 1, H - 1);  // white background, so black shows
    setcolor(c.colour);
    line(0, 5, 99, 5);
    EXPECT_EQ(h.screen().at(50, 5), c.drawn) << "setcolor(" << c.colour << ")";
    setfillstyle(1, c.colour);
    bar(0, 10, 9, 19);
    EXPECT_EQ(h.screen().at(5, 15), c.drawn) << "setfillstyle(1, " << c.colour << ")";
  }
}

// Lines that run far beyond the screen draw exactly the part on screen.
TEST(DeviceClipping, LinesFarBeyondEveryEdge) {
  struct Case {
    int x1, y1, x2, y2;
    int thickness;
    std::function<bool(int, int)> expected;
  };
  const std::vector<Case> cases = {
      {-30000, 5, 30000, 5, 1, [](int, int y) { return y == 5; }},
      {INT_MIN, 0, INT_MAX, 0, 1, [](int, int y) { return y == 0; }},
      {INT_MIN, 0, INT_MAX, 0, 3, [](int, int y) { return y <= 1; }},
      {7, INT_MAX, 7, INT_MIN, 1, [](int x, int) { return x == 7; }},
      {639, -30000, 639, 30000, 3, [](int x, int) { return x >= 638; }},
      {640, -5, 640, 900, 3, [](int x, int) { return x == 639; }},
      {-1, -5, -1, 900, 3, [](int x, int) { return x == 0; }},
      {-2, -5, -2, 900, 3, [](int, int) { return false; }},
      {-30000, -30000, 30000, 30000, 1, [](int x, int y) { return x == y; }},
      {30000, -30000, -30000, 30000, 1, [](int x, int y) { return x + y == 0; }},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, [](int x, int y) { return x == y; }},
      {0, 480, 639, 480, 1, [](int, int) { return false; }},
      {0, 480, 639, 480, 3, [](int, int y) { return y == 479; }},
      {-100, 479, 700, 479, 1, [](int, int y) { return y == 479; }},
  };
  for (const Case& c : cases) {
    Headless h;
    setlinestyle(0, 0, c.thickness);
    line(c.x1, c.y1, c.x2, c.y2);
    int wrong = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) wrong += (h.screen().at(x, y) == 15) != c.expected(x, y) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "line(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ") at thickness "
                        << c.thickness;
  }
}

// A primitive moved by (dx, dy) sets the same pixels moved by (dx, dy): so a shape cut by
// an edge is the same shape as when it lies wholly on screen.
TEST(DeviceClipping, CutShapesMatchWholeOnes) {
  std::mt19937 rng(1996);
  std::uniform_int_distribution<int> coord(-200, 840);
  std::uniform_int_distribution<int> radius(-300, 300);
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> shift(-700, 700);
  for (int round = 0; round < 300; ++round) {
    const int k = kind(rng);
    const int ax = coord(rng), ay = coord(rng), bx = coord(rng), by = coord(rng);
    const int cx = coord(rng), cy = coord(rng), r = radius(rng);
    const int thickness = (round % 2 == 0) ? 1 : 3;
    const int size = 1 + round % 8;
    const auto draw = [&](int dx, int dy) {
      setlinestyle(0, 0, thickness);
      settextstyle(0, 0, size);
      switch (k) {
        case 0: line(ax + dx, ay + dy, bx + dx, by + dy); break;
        case 1: rectangle(ax + dx, ay + dy, bx + dx, by + dy); break;
        case 2: bar(ax + dx, ay + dy, bx + dx, by + dy); break;
        case 3: circle(cx + dx, cy + dy, r); break;
        case 4: {
          const int poly[8] = {ax + dx, ay + dy, bx + dx, by + dy, cx + dx, cy + dy, ax + dx, by + dy};
          setfillstyle(1, 9);
          fillpoly(4, poly);
          break;
        }
        default: outtextxy(ax + dx, ay + dy, "Wq&8 @!"); break;
      }
    };
    Canvas whole;
    {
      Headless h;
      draw(0, 0);
      whole = h.screen();
    }
    const int dx = shift(rng), dy = shift(rng);
    Headless h;
    draw(dx, dy);
    int mismatches = 0;
    for (int y = std::max(0, dy); y < std::min(H, H + dy); ++y) {
      for (int x = std::max(0, dx); x < std::min(W, W + dx); ++x) {
        mismatches += h.screen().at(x, y) != whole.at(x - dx, y - dy) ? 1 : 0;
      }
    }
    ASSERT_EQ(mismatches, 0) << "kind " << k << " round " << round << " moved by (" << dx << ", " << dy << ")";
  }
}

TEST(DeviceClipping, HugeShapesStayOnScreenWithoutWrapping) {
  Headless h;
  setlinestyle(0, 0, 3);
  setfillstyle(1, 1);
  bar(150, 0, 250, 640);  // past the bottom edge
  bar(0, 190, 640, 290);  // past the right edge
  EXPECT_EQ(count_colour(h.screen(), 1), 101 * 480 + 640 * 101 - 101 * 101);
  EXPECT_EQ(h.screen().at(639, 200), 1);
  EXPECT_EQ(h.screen().at(0, 200), 1) << "nothing past column 639 wraps to the next row";
  // Rings that pass far from the screen draw nothing on it; the ring of radius 2^31
  // centred 2^31 left of the screen runs down its left edge, 3 pixels wide about column 0.
  circle(INT_MAX, INT_MAX, INT_MAX);
  EXPECT_EQ(count_colour(h.screen(), 15), 0) << "circle(INT_MAX, INT_MAX, INT_MAX) drew on the screen";
  circle(INT_MIN, 0, INT_MIN);
  int wrong = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) wrong += (h.screen().at(x, y) == 15) != (x <= 1) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0) << "circle(INT_MIN, 0, INT_MIN) is not columns 0 and 1";
  setcolor(12);
  for (const int thickness : {3, 1}) {
    setlinestyle(0, 0, thickness);
    circle(320, 240, 2000000000);
    EXPECT_EQ(count_colour(h.screen(), 12), 0) << "circle(320, 240, 2000000000) drew at thickness " << thickness;
  }
  setcolor(15);
  const int poly[8] = {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX};
  setfillstyle(1, 2);
  fillpoly(4, poly);
  EXPECT_EQ(count_colour(h.screen(), 2), W * H) << "a polygon around the whole screen fills all of it";
  // At size INT_MAX a font pixel is INT_MAX screen pixels across, so the screen shows at
  // most four font pixels. From (INT_MIN, INT_MIN) it lies inside the H's second pixel
  // of its second row, on its left stem.
  settextstyle(0, 0, INT_MAX);
  outtextxy(INT_MIN, INT_MIN, "HUGE TEXT");
  EXPECT_EQ(count_colour(h.screen(), 15), W * H) << "the H's stem covers the screen";
  // From (-5, -5) it lies inside the A's top-left pixel, which is clear.
  setcolor(4);
  outtextxy(-5, -5, "A");
  EXPECT_EQ(count_colour(h.screen(), 4), 0) << "the A's top-left pixel is clear";
  // With the A's corner INT_MAX pixels up and left of the screen's middle, the screen's
  // quarters show the A's first two pixels of its first two rows: only the last is set.
  setcolor(5);
  outtextxy(320 - INT_MAX, 240 - INT_MAX, "A");
  wrong = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) wrong += h.screen().at(x, y) != (x >= 320 && y >= 240 ? 5 : 15) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0) << "the A's pixel in its second row and column is not the lower right quarter";
}

TEST(DeviceLines, ThicknessWidensAcrossTheMinorAxis) {
  struct Case {
    int x1, y1, x2, y2;
    int rows_per_column;  // shallow lines: pixels in each column; steep: in each row
    bool shallow;
  };
  for (const Case c : {Case{100, 100, 300, 100, 3, true}, Case{100, 100, 300, 160, 3, true},
                       Case{100, 100, 100, 300, 3, false}, Case{100, 100, 130, 300, 3, false},
                       Case{100, 100, 200, 200, 3, true}}) {
    Headless h;
    setlinestyle(0, 0, 3);
    line(c.x1, c.y1, c.x2, c.y2);
    if (c.shallow) {
      for (int x = c.x1; x <= c.x2; ++x) {
        int n = 0;
        for (int y = 0; y < H; ++y) n += h.screen().at(x, y) == 15 ? 1 : 0;
        ASSERT_EQ(n, c.rows_per_column) << "column " << x;
      }
    } else {
      for (int y = c.y1; y <= c.y2; ++y) {
        int n = 0;
        for (int x = 0; x < W; ++x) n += h.screen().at(x, y) == 15 ? 1 : 0;
        ASSERT_EQ(n, c.rows_per_column) << "row " << y;
      }
    }
  }
}

TEST(DeviceLines, EndsAreIncludedAndDirectionDoesNotMatter) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-50, 690);
  for (int i = 0; i < 200; ++i) {
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const int t = i % 2 == 0 ? 1 : 3;
    Canvas forward;
    {
      Headless h;
      setlinestyle(0, 0, t);
      line(x1, y1, x2, y2);
      forward = h.screen();
    }
    Headless h;
    setlinestyle(0, 0, t);
    line(x2, y2, x1, y1);
    ASSERT_EQ(h.screen(), forward) << "line(" << x1 << ", " << y1 << ", " << x2 << ", " << y2 << ")";
    for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
      if (x >= 0 && x < W && y >= 0 && y < H) {
        ASSERT_EQ(h.screen().at(x, y), 15) << "end (" << x << ", " << y << ")";
      }
    }
  }
}

// A styled line lights the pixels along it whose pattern bit is set, pixel k counted
// from its left end (its top end for a steep line) whichever way round the ends are given.
// At width 3 each lit pixel also lights its two neighbours across the line's minor axis.
TEST(DeviceLines, StylesFollowThePatternFromTheLeftOrTopEnd) {
  struct Style {
    int style;
    unsigned upattern;
    const char* bits;  // pixel k of the line is lit where bits[k % 16] is '#'
  };
  const Style styles[] = {
      {1, 0, "##..##..##..##.."},
      {2, 0, "#######...###..."},
      {3, 0, "####....####...."},
      {4, 0xB38F, "#.##..###...####"},
  };
  // Each line's pixels in order from the end its pattern starts at. Every line is longer
  // than the pattern, so a pattern started from the other end, or afresh where the line
  // enters the screen, changes most of these pictures.
  struct Line {
    const char* what;
    int x1, y1, x2, y2;
    bool steep;
    int pixels;
    std::function<std::pair<int, int>(int)> pixel;
  };
  const std::vector<Line> lines = {
      {"horizontal", 10, 20, 30, 20, false, 21, [](int k) { return std::pair{10 + k, 20}; }},
      {"vertical", 40, 10, 40, 30, true, 21, [](int k) { return std::pair{40, 10 + k}; }},
      {"45 degrees, rising", 60, 30, 80, 10, false, 21, [](int k) { return std::pair{60 + k, 30 - k}; }},
      // One row down every three columns: row 10 + k/3 rounded to the nearest.
      {"shallow, falling", 90, 10, 111, 17, false, 22, [](int k) { return std::pair{90 + k, 10 + (k + 1) / 3}; }},
      {"steep, rising", 130, 31, 137, 10, true, 22, [](int k) { return std::pair{137 - (k + 1) / 3, 10 + k}; }},
      {"from off the left edge", -7, 40, 13, 40, false, 21, [](int k) { return std::pair{-7 + k, 40}; }},
  };
  for (const Style& st : styles) {
    for (const int width : {1, 3}) {
      for (const Line& l : lines) {
        Canvas expected;
        for (int k = 0; k < l.pixels; ++k) {
          if (st.bits[k % 16] != '#') continue;
          const auto [x, y] = l.pixel(k);
          for (int d = -(width / 2); d <= width / 2; ++d) {
            const int px = l.steep ? x + d : x;
            const int py = l.steep ? y : y + d;
            if (px >= 0 && px < W && py >= 0 && py < H) expected.row(py)[px] = 15;
          }
        }
        for (const bool reversed : {false, true}) {
          Headless h;
          setlinestyle(st.style, st.upattern, width);
          if (reversed) {
            line(l.x2, l.y2, l.x1, l.y1);
          } else {
            line(l.x1, l.y1, l.x2, l.y2);
          }
          int wrong = 0;
          for (std::size_t p = 0; p < expected.pixels().size(); ++p) {
            wrong += h.screen().pixels()[p] != expected.pixels()[p] ? 1 : 0;
          }
          EXPECT_EQ(wrong, 0) << "style " << st.style << ", width " << width << ", " << l.what
                              << (reversed ? ", drawn from its other end" : "");
        }
      }
    }
  }
}

TEST(DeviceFills, FillsIgnoreTheLineStyleOutlinesDoNot) {
  Headless h;
  setlinestyle(0, 0, 3);
  setfillstyle(1, 2);
  bar(10, 10, 19, 19);
  EXPECT_EQ(count_colour(h.screen(), 2), 100) << "a bar is exactly its rectangle";

  setcolor(4);
  const int poly[8] = {100, 100, 200, 100, 200, 150, 100, 150};
  fillpoly(4, poly);
  // The outline is a 3-pixel line centred on the border; the interior is the fill.
  EXPECT_EQ(h.screen().at(150, 99), 4);
  EXPECT_EQ(h.screen().at(150, 101), 4);
  EXPECT_EQ(h.screen().at(150, 102), 2);
  EXPECT_EQ(h.screen().at(150, 148), 2);
  EXPECT_EQ(h.screen().at(150, 151), 4);
  EXPECT_EQ(h.screen().at(150, 152), 0);
  EXPECT_EQ(h.screen().at(102, 125), 2);
  EXPECT_EQ(h.screen().at(98, 125), 0);
  EXPECT_EQ(h.screen().at(99, 125), 4);
}

// A polygon fills the pixels whose centres lie inside it by the even-odd rule: a V with
// two spans on its upper rows, and a five-pointed star whose middle, inside it twice, is
// left empty. No pixel centre lies on an edge, so no rule for edges plays a part.
TEST(DeviceFills, PolygonsFillThePixelsWhoseCentresLieInside) {
  struct Case {
    const char* what;
    std::vector<device::Point> corners;
    std::vector<std::string> picture;  // from (0, 0); nothing is filled outside it
  };
  const std::vector<Case> cases = {
      {"V",
       {{2, 2}, {8, 14}, {18, 2}, {9, 8}},
       {
           "....................",
           "....................",
           "..#..............#..",
           "...#............#...",
           "...##.........##....",
           "....##.......##.....",
           "....###....###......",
           ".....###..###.......",
           ".....########.......",
           "......######........",
           "......#####.........",
           ".......###..........",
           ".......##...........",
           "....................",
       }},
      {"star",
       {{11, 1}, {16, 19}, {1, 7}, {21, 7}, {6, 19}},
       {
           ".......................",
           ".......................",
           ".......................",
           "..........##...........",
           "..........##...........",
           "..........##...........",
           ".........####..........",
           "..#######....#######...",
           "...######....######....",
           "....#####....#####.....",
           ".....###......###......",
           ".......#......#........",
           ".......................",
           "........#....#.........",
           ".......###..###........",
           ".......###..###........",
           ".......##....##........",
           "......##......##.......",
           "......#........#.......",
           ".......................",
       }},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    device::Painter(canvas).fill_polygon(c.corners, 6);
    std::vector<std::string> drawn;
    int filled = 0;
    for (std::size_t y = 0; y < c.picture.size(); ++y) {
      std::string row;
      for (std::size_t x = 0; x < c.picture[y].size(); ++x) {
        row += canvas.at(static_cast<int>(x), static_cast<int>(y)) == 6 ? '#' : '.';
      }
      filled += static_cast<int>(std::count(row.begin(), row.end(), '#'));
      drawn.push_back(row);
    }
    EXPECT_EQ(drawn, c.picture) << c.what;
    EXPECT_EQ(count_colour(canvas, 6), filled) << c.what << ": filled outside the picture";
  }
}

TEST(DeviceFills, BarCornersInEitherOrder) {
  Headless h;
  setfillstyle(1, 5);
  bar(20, 30, 10, 25);
  EXPECT_EQ(count_colour(h.screen(), 5), 11 * 6);
  EXPECT_EQ(h.screen().at(10, 25), 5);
  EXPECT_EQ(h.screen().at(20, 30), 5);
}

double distance(int x, int y, int cx, int cy) { return std::hypot(x - cx, y - cy); }

TEST(DeviceCircles, ThinOutlineAndThickRing) {
  for (const int r : {0, 1, 2, 5, 37, 180, 265, 500}) {
    for (const int t : {1, 3}) {
      Canvas positive;
      {
        Headless h;
        setlinestyle(0, 0, t);
        circle(320, 240, r);
        positive = h.screen();
        // Every pixel lies within half a pixel (thin) or a pixel and a half (thick) of the
        // circle, allowing for the diagonal of a pixel.
        const double reach = (t == 1 ? 0.5 : 1.5) + 0.71;
        for (const auto& [x, y] : pixels_of(positive, 15)) {
          ASSERT_LE(std::abs(distance(x, y, 320, 240) - r), reach) << "r " << r << " t " << t;
        }
        // A ring is solid: nothing within a pixel of the radius is missing.
        if (t == 3) {
          for (const auto& [x, y] : pixels_of(positive, 0)) {
            ASSERT_GT(std::abs(distance(x, y, 320, 240) - r), 1.0) << "gap at (" << x << ", " << y << ") r " << r;
          }
        }
      }
      Headless h;
      setlinestyle(0, 0, t);
      circle(320, 240, -r);
      ASSERT_EQ(h.screen(), positive) << "a negative radius draws as its magnitude: " << r;
    }
  }
}

TEST(DeviceCircles, ThinOutlineIsConnectedAndOnePixelWide) {
  for (const int r : {3, 10, 50, 200}) {
    Headless h;
    circle(320, 240, r);
    const auto px = pixels_of(h.screen(), 15);
    for (const auto& [x, y] : px) {
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx != 0 || dy != 0) && h.screen().at(x + dx, y + dy) == 15) {
            ++neighbours;
          }
        }
      }
      ASSERT_GE(neighbours, 2) << "r " << r << " at (" << x << ", " << y << ")";
      ASSERT_LE(neighbours, 3) << "r " << r << " at (" << x << ", " << y << ")";
    }
    EXPECT_EQ(h.screen().at(320 + r, 240), 15);
    EXPECT_EQ(h.screen().at(320, 240 - r), 15);
  }
}

// Each font pixel is an s x s block, cells follow each other 8s apart, and only glyph
// pixels are drawn.
TEST(DeviceText, GlyphsScaledIntoCellsSideBySide) {
  const std::string text = "A9&q ~";
  // The text at size 1, as the font's pixel art draws these letters.
  const char* const written[8] = {
      "..###....#####....###....................###.##.",
      ".##.##..##...##..##.##..................##.###..",
      "##...##.##...##...###....######.................",
      "##...##..######..###.##.##...##.................",
      "#######......##.##.###..##...##.................",
      "##...##.....##..##..##...######.................",
      "##...##..####....###.##......##.................",
      ".............................##.................",
  };
  for (const int s : {1, 2, 3, 7, 8}) {
    Headless h;
    setfillstyle(1, 2);
    bar(0, 0, W - 1, H - 1);
    setcolor(14);
    settextstyle(0, 0, s);
    outtextxy(11, 13, text.c_str());
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        bool lit = false;
        const int cx = x - 11;
        const int cy = y - 13;
        if (cx >= 0 && cy >= 0 && cy < 8 * s && cx < 8 * s * static_cast<int>(text.size())) {
          lit = written[cy / s][cx / s] == '#';
        }
        ASSERT_EQ(h.screen().at(x, y), lit ? 14 : 2) << "size " << s << " at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(DeviceText, EveryPrintableCharacterHasAGlyph) {
  for (int c = 33; c <= 126; ++c) {
    const auto& g = device::glyph(static_cast<unsigned char>(c));
    int set = 0;
    for (const auto row : g) set += row != 0 ? 1 : 0;
    EXPECT_GT(set, 0) << "character " << static_cast<char>(c);
  }
  const auto& space = device::glyph(' ');
  for (const auto row : space) EXPECT_EQ(row, 0);
}

// Erasing works by drawing again in the backdrop colour: a call repeated with the same
// settings must set exactly the same pixels, whatever the colour.
TEST(DeviceRepeat, SameCallInAnotherColourSetsTheSamePixels) {
  std::mt19937 rng(321);
  std::uniform_int_distribution<int> coord(-1500, 2100);
  std::uniform_int_distribution<int> kind(0, 5);
  for (int round = 0; round < 400; ++round) {
    const int k = kind(rng);
    std::vector<int> v(8);
    for (int& x : v) x = coord(rng);
    const int thickness = round % 3 == 0 ? 3 : 1;
    const auto draw = [&](int colour) {
      setlinestyle(round % 5 == 4 ? 3 : 0, 0, thickness);
      setcolor(colour);
      setfillstyle(1, colour);
      settextstyle(0, 0, 1 + round % 9);
      switch (k) {
        case 0: line(v[0], v[1], v[2], v[3]); break;
        case 1: rectangle(v[0], v[1], v[2], v[3]); break;
        case 2: bar(v[0], v[1], v[2], v[3]); break;
        case 3: circle(v[0] / 3, v[1] / 3, v[2] / 4); break;
        case 4: fillpoly(4, v.data()); break;
        default: outtextxy(v[0] / 4, v[1] / 4, "Shit olipa lyhyt;-)"); break;
      }
    };
    Headless h;
    draw(5);
    const auto first = pixels_of(h.screen(), 5);
    draw(3);
    ASSERT_EQ(count_colour(h.screen(), 5), 0) << "kind " << k << " round " << round;
    ASSERT_EQ(pixels_of(h.screen(), 3), first) << "kind " << k << " round " << round;
  }
}

TEST(DeviceTrace, ArgumentsAsPassed) {
  Headless h;
  setcolor(255);
  setlinestyle(0, 0, 3);
  setfillstyle(1, 15);
  settextstyle(0, 0, 8);
  outtextxy(135, 200, " KOMA-Z ");
  line(-1, 2, 3000, -4000);
  rectangle(1, 2, 3, 4);
  bar(150, 0, 250, 640);
  const int poly[8] = {0, 0, 640, 0, 640, 1, 0, 1};
  fillpoly(4, poly);
  circle(320, 240, -265);
  delay(30);
  const std::vector<std::string> expected = {
      "setcolor 255",
      "setlinestyle 0 0 3",
      "setfillstyle 1 15",
      "settextstyle 0 0 8",
      "outtextxy 135 200 \" KOMA-Z \"",
      "line -1 2 3000 -4000",
      "rectangle 1 2 3 4",
      "bar 150 0 250 640",
      "fillpoly 4 0 0 640 0 640 1 0 1",
      "circle 320 240 -265",
      "delay 30",
  };
  EXPECT_EQ(h.trace(), expected);
  EXPECT_EQ(h.now_ms(), 30);
}

// A text of any bytes still makes one line of printable text that reads back unambiguously.
TEST(DeviceTrace, TextsAreEscapedOntoOneLine) {
  Headless h;
  outtextxy(0, 0, "a\"b\\c\nd\x7F\xE4");
  ASSERT_EQ(h.trace().size(), 1U);
  EXPECT_EQ(h.trace()[0], "outtextxy 0 0 \"a\\\"b\\\\c\\x0Ad\\x7F\\xE4\"");
}

TEST(DeviceSettings, InvalidLineSettingsAreRefused) {
  Headless h;
  setlinestyle(0, 0, 3);
  setlinestyle(0, 0, 2);
  EXPECT_EQ(graphresult(), -11);
  EXPECT_EQ(graphresult(), 0) << "reading the result resets it";
  line(100, 100, 200, 100);
  EXPECT_EQ(count_colour(h.screen(), 15), 3 * 101) << "the 3-pixel setting stays in force";
}

// The device's state taken in one start-up and put back in another: every setting is
// back (each case changes one, which the calls after it show), and so is the canvas.
TEST(DeviceState, PutBackTheCallsAfterItDrawAsFromWhereItWasTaken) {
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"the colour", [] { setcolor(13); }},
      {"a line style", [] { setlinestyle(1, 0, 1); }},
      {"a pattern of the user's, 3 wide", [] { setlinestyle(4, 0xA5C3, 3); }},
      {"the fill colour", [] { setfillstyle(1, 9); }},
      {"the empty fill", [] { setfillstyle(0, 9); }},
      {"the text size", [] { settextstyle(0, 0, 3); }},
      {"the canvas", [] { bar(5, 300, 600, 470); }},
      {"the result code", [] { setlinestyle(0, 0, 2); }},
  };
  // Draws with every setting, then reads the result code.
  const auto probe = [] {
    line(0, 0, 639, 479);
    line(20, 400, 620, 380);
    bar(10, 10, 50, 50);
    outtextxy(100, 100, "Ag");
    circle(300, 300, 40);
    const int triangle[] = {400, 50, 600, 200, 450, 250};
    fillpoly(3, triangle);
    return graphresult();
  };
  device::DeviceState fresh;
  {
    Headless h;
    fresh = device::DeviceState::of_device();
  }
  for (const Case& c : cases) {
    device::DeviceState taken;
    Canvas drawn;
    int result = 0;
    {
      Headless h;
      c.set();
      taken = device::DeviceState::of_device();
      result = probe();
      drawn = h.screen();
    }
    EXPECT_FALSE(taken == fresh) << c.what << ": the case changes nothing";
    Headless h;
    const std::uint64_t id = h.screen().id();
    const std::uint64_t period = h.screen().look();
    taken.restore();
    EXPECT_TRUE(device::DeviceState::of_device() == taken) << c.what;
    // restore could hand the device another canvas, which cppcheck does not see.
    // cppcheck-suppress knownConditionTrueFalse
    EXPECT_EQ(h.screen().id(), id) << c.what << ": the canvas is still the device's own";
    for (int y = 0; y < H; ++y) {
      ASSERT_GE(h.screen().written(y), period) << c.what << ": row " << y << " does not count as written";
    }
    EXPECT_EQ(probe(), result) << c.what;
    EXPECT_TRUE(h.screen() == drawn) << c.what << ": the calls after it draw otherwise";
  }
}

}  // namespace
