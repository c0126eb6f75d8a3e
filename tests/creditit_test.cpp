// The credits, run from the state the show hands them: a white screen from the white
// curtain, 3-pixel lines and text size 2 left by the earlier scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/glyph_mask.h"
#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"

namespace {

using device::Canvas;
using testing_support::count_colour;
using testing_support::glyph_lit;
using testing_support::Headless;

constexpr int W = Canvas::width;
constexpr int H = Canvas::height;

// One line of the finished page, written at text size 3, where a character cell is 24 pixels
// square.
struct Caption {
  std::string_view text;
  int x, y;  // where the coloured line starts; its shadow starts 3 pixels to the right
  int colour;
};
constexpr Caption kCaptions[] = {
    {"CODED BY ", 220, 100, 2},
    {"MORBIT & GRIM TIDES & ", 80, 150, 5},
    {"       HALVOR         ", 80, 200, 5},
    {" GREETINGS TO ALL IN ", 80, 250, 2},
    {"VELTRANO 1996", 160, 300, 5},
    {"   HELD IN ", 160, 350, 2},
    {"VORTELI, ZANTO, FINLAND", 40, 400, 5},
};

// Both beams include their end coordinates, so each is 101 pixels across.
bool in_cross(int x, int y) { return (x >= 150 && x <= 250) || (y >= 190 && y <= 290); }

// Runs the credits after the white curtain, keeping the picture on view at each of the
// credits' own pauses and the calls they make.
struct CreditsRun {
  bool recording = false;
  std::vector<Canvas> at_pause;
  std::vector<int> pause_ms;
  // The callback stores a copy of the canvas, since drawing goes on after the pause, and fills
  // both vectors together so that one index serves both. It captures this, so a run has to stay
  // where it was built. The members it uses are declared before h, so they exist before the first
  // callback and outlive the device.
  Headless h{[this](const Canvas& canvas, std::int64_t, int ms) {
    if (!recording) return;
    at_pause.push_back(canvas);
    pause_ms.push_back(ms);
  }};
  std::vector<std::string> calls;

  CreditsRun() {
    setlinestyle(0, 0, 3);
    settextstyle(0, 0, 2);
    // The white curtain pauses too, so recording is switched on only after it, and the trace
    // length taken next cuts the setup calls out of calls.
    fillaus(15, 13);
    const std::size_t before = h.trace().size();
    recording = true;
    creditit();
    calls.assign(h.trace().begin() + static_cast<std::ptrdiff_t>(before), h.trace().end());
  }

  // The picture on view during the 3-second hold: the finished page.
  const Canvas& page() const {
    for (std::size_t i = 0; i < pause_ms.size(); ++i) {
      if (pause_ms[i] == 3000) return at_pause[i];
    }
    // ADD_FAILURE does not leave the function, so a picture must still be returned. The first one
    // stands in, which needs at least one recorded pause.
    ADD_FAILURE() << "no 3-second hold";
    return at_pause.front();
  }
};

TEST(Creditit, CaptionsWithTheirSpacesThenTheWipe) {
  CreditsRun run;
  const std::vector<std::string> expected = {
      "setfillstyle 1 1", "delay 500", "bar 150 0 250 640", "delay 500", "bar 0 190 640 290",
      "settextstyle 0 0 3",
      "setcolor 0", R"(outtextxy 223 100 "CODED BY ")",
      "setcolor 2", R"(outtextxy 220 100 "CODED BY ")", "delay 200",
      "setcolor 0", R"(outtextxy 83 150 "MORBIT & GRIM TIDES & ")", R"(outtextxy 83 200 "       HALVOR         ")",
      "setcolor 5", R"(outtextxy 80 150 "MORBIT & GRIM TIDES & ")", R"(outtextxy 80 200 "       HALVOR         ")",
      "delay 200",
      "setcolor 0", R"(outtextxy 83 250 " GREETINGS TO ALL IN ")",
      "setcolor 2", R"(outtextxy 80 250 " GREETINGS TO ALL IN ")", "delay 200",
      "setcolor 0", R"(outtextxy 163 300 "VELTRANO 1996")",
      "setcolor 5", R"(outtextxy 160 300 "VELTRANO 1996")", "delay 200",
      "setcolor 0", R"(outtextxy 163 350 "   HELD IN ")",
      "setcolor 2", R"(outtextxy 160 350 "   HELD IN ")", "delay 200",
      "setcolor 0", R"(outtextxy 43 400 "VORTELI, ZANTO, FINLAND")",
      "setcolor 5", R"(outtextxy 40 400 "VORTELI, ZANTO, FINLAND")", "delay 3000",
  };
  // Fatal on purpose: the iterator arithmetic below would run past the end of a shorter trace.
  ASSERT_GE(run.calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(run.calls.begin(), run.calls.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);

  // Then the black curtain, 130 bands of 13 ms, and a last pause of 300 ms.
  const std::vector<std::string> wipe(run.calls.begin() + static_cast<std::ptrdiff_t>(expected.size()), run.calls.end());
  // Each band makes four calls, the third being fillpoly and the fourth its delay, and the closing
  // pause adds one: 521 in all.
  ASSERT_EQ(wipe.size(), 130U * 4 + 1);
  EXPECT_EQ(wipe[0], "setcolor 0");
  EXPECT_EQ(wipe[2], "fillpoly 4 0 0 640 0 640 1 0 1");
  // The 130th band starts at row 516, which is 129 steps of 4 rows. A band's outline in 3-pixel
  // lines covers 4 rows, from one above its top edge to one below its bottom edge, so bands at
  // that step meet without gaps. With thinner lines, stripes of the page would stay visible.
  EXPECT_EQ(wipe[wipe.size() - 3], "fillpoly 4 0 516 640 516 640 1 0 1");
  EXPECT_EQ(wipe[wipe.size() - 2], "delay 13");
  EXPECT_EQ(wipe.back(), "delay 300");

  int before_wipe_ms = 0;
  // The eight pauses are 500 twice, 200 five times and the 3000 hold.
  for (std::size_t i = 0; i < 8; ++i) before_wipe_ms += run.pause_ms[i];
  EXPECT_EQ(before_wipe_ms, 5000);
  EXPECT_EQ(run.pause_ms.size(), 8U + 130U + 1U);
  EXPECT_EQ(run.pause_ms.back(), 300);
  // The device's clock also counts the white curtain, which ran before recording began: 130 bands
  // of 13 ms make 1690, once for each curtain.
  EXPECT_EQ(run.h.waited_ms(), 1690 + 5000 + 1690 + 300);
}

TEST(Creditit, BeamsEndAtTheLastRowAndColumnWithoutWrapping) {
  CreditsRun run;
  ASSERT_GE(run.at_pause.size(), 3U);
  EXPECT_EQ(count_colour(run.at_pause[0], 15), W * H) << "white until the first beam";
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool upright = x >= 150 && x <= 250;
      ASSERT_EQ(run.at_pause[1].at(x, y), upright ? 1 : 15) << "upright beam at (" << x << ", " << y << ")";
      // The third pause comes after the first caption is drawn, so its 24 rows from 100 are left
      // out of the cross check. A level beam that wrapped past column 639 would show at the left
      // of row 291, which must be white.
      if (y >= 100 && y <= 123) continue;  // the first caption's rows
      ASSERT_EQ(run.at_pause[2].at(x, y), in_cross(x, y) ? 1 : 15) << "cross at (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(run.at_pause[2].at(200, H - 1), 1);
  EXPECT_EQ(run.at_pause[2].at(W - 1, 240), 1);
}

TEST(Creditit, CaptionsFitOnTheScreen) {
  CreditsRun run;
  int right = 0;
  int bottom = 0;
  int lines = 0;
  for (const std::string& call : run.calls) {
    if (call.rfind("outtextxy ", 0) != 0) continue;
    const testing_support::TraceCall c = testing_support::read_call(call);
    ASSERT_TRUE(c.is("outtextxy", 2)) << call;
    const int x = c.args[0];
    const int y = c.args[1];
    const std::size_t chars = c.rest.size() - 2;  // less the quotes
    // The last column of the last cell: 22 characters from x 83 end at 83 + 528 - 1 = 610.
    const int cell_right = x + 24 * static_cast<int>(chars) - 1;
    EXPECT_GE(x, 0) << call;
    EXPECT_LT(cell_right, W) << call;
    EXPECT_LT(y + 23, H) << call;
    right = std::max(right, cell_right);
    bottom = std::max(bottom, y + 23);
    ++lines;
  }
  // Seven captions, each written twice, as shadow and as coloured line.
  EXPECT_EQ(lines, 14);
  EXPECT_EQ(right, 610) << "the shadow of the widest lines";
  EXPECT_EQ(bottom, 423) << "the lowest line";
}

TEST(Creditit, ShadowShowsAsARimOnTheRightOfEachStroke) {
  CreditsRun run;
  const Canvas& page = run.page();
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int expected = in_cross(x, y) ? 1 : 15;
      for (const Caption& c : kCaptions) {
        // The coloured line is tested first because it is drawn over its own shadow; black remains
        // only where the shifted glyph is lit and the unshifted one is not. Captions start at
        // least 50 rows apart and are 24 high, so none overwrites another.
        if (glyph_lit(c.text, c.x, c.y, 3, x, y)) {
          expected = c.colour;
        } else if (glyph_lit(c.text, c.x + 3, c.y, 3, x, y)) {
          expected = 0;
        }
      }
      ASSERT_EQ(page.at(x, y), expected) << "(" << x << ", " << y << ")";
    }
  }
  // Read the other way: every run of a caption's colour ends in exactly one font pixel
  // (3 pixels) of black, and every black pixel has the stroke 3 pixels to its left.
  int runs = 0;
  for (const Caption& c : kCaptions) {
    for (int y = c.y; y < c.y + 24; ++y) {
      for (int x = c.x; x < W; ++x) {
        if (page.at(x, y) == 0) {
          ASSERT_EQ(page.at(x - 3, y), c.colour) << "(" << x << ", " << y << ")";
        }
        if (page.at(x, y) == c.colour && page.at(x + 1, y) != c.colour) {
          ++runs;
          for (int d = 1; d <= 3; ++d) ASSERT_EQ(page.at(x + d, y), 0) << "(" << x + d << ", " << y << ")";
        }
      }
    }
  }
  // Without this count the loops above would also pass on a page that shows no captions at all.
  EXPECT_GT(runs, 500);
}

TEST(Creditit, EndsAllBlack) {
  CreditsRun run;
  EXPECT_EQ(count_colour(run.h.screen(), 0), W * H);
  ASSERT_GE(run.at_pause.size(), 2U);
  EXPECT_EQ(count_colour(run.at_pause.back(), 0), W * H) << "black through the last pause";
}

}  // namespace
