// The stick figure: the figure drawn once, the limbs of every frame read back from the
// trace, and what is on view at every wait.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "device/painter.h"
#include "tests/scene_support.h"

namespace {

using device::Canvas;
// The scene tests' helpers, nearly all of them used here: headless.h and scene_support.h.
using namespace testing_support;

// The parts drawn once: standing leg, head, left lens and its pupil, right lens, bridge,
// mouth, teeth and the gaps between them.
const std::vector<std::string> kFigure = {
    "setfillstyle 1 0",          "setcolor 5",           "line 300 330 260 395",
    "circle 300 145 45",         "rectangle 270 120 290 140", "bar 275 125 285 135",
    "rectangle 300 120 320 140", "line 290 130 300 130", "line 270 160 320 160",
    "rectangle 275 160 315 170", "line 285 160 285 170", "line 295 160 295 170",
    "line 305 160 305 170",
};

struct Limbs {
  Point left_hand, right_hand, foot;
};

// The scene's trace: the figure, then per frame "setcolor 5", the left arm, the right
// arm, the shoulders, the body and the swinging leg, "delay 18", "setcolor 3" and the two
// arms and the leg again; last the flood.
std::vector<Limbs> read_frames(const std::vector<std::string>& trace, std::size_t begin) {
  std::vector<Limbs> frames;
  std::size_t i = begin;
  const auto next = [&]() -> std::string { return i < trace.size() ? trace[i++] : "(end of trace)"; };
  // A moving line from the pivot (x, y); its far end is returned.
  const auto limb = [&](int n, int x, int y, std::string& call) {
    call = next();
    Segment s{};
    EXPECT_TRUE(parse_line(call, s) && s.x1 == x && s.y1 == y) << "frame " << n << ": " << call;
    return Point{s.x2, s.y2};
  };
  for (const std::string& call : kFigure) EXPECT_EQ(next(), call);
  while (i < trace.size() && trace[i] == "setcolor 5") {
    const int n = static_cast<int>(frames.size()) + 1;
    ++i;
    std::string left, right, leg;
    Limbs l{};
    l.left_hand = limb(n, 250, 240, left);
    l.right_hand = limb(n, 350, 240, right);
    EXPECT_EQ(next(), "line 250 240 350 240") << "frame " << n;
    EXPECT_EQ(next(), "line 300 190 300 330") << "frame " << n;
    l.foot = limb(n, 300, 330, leg);
    EXPECT_EQ(next(), "delay 18") << "frame " << n;
    EXPECT_EQ(next(), "setcolor 3") << "frame " << n;
    for (const std::string& erased : {left, right, leg}) EXPECT_EQ(next(), erased) << "frame " << n;
    frames.push_back(l);
  }
  std::vector<std::string> rest;
  while (i < trace.size()) rest.push_back(next());
  const std::vector<std::string> flood = {"setcolor 3", "setfillstyle 1 3", "fillpoly 4 0 0 640 0 640 480 0 480"};
  EXPECT_EQ(rest, flood) << "after the last frame only the flood";
  return frames;
}

std::vector<Limbs> run_ukko() {
  Headless h;
  show_before(ukko);
  const std::size_t begin = h.trace().size();
  ukko();
  return read_frames(h.trace(), begin);
}

TEST(Ukko, LimbsAtTheTellingFrames) {
  const std::vector<Limbs> frames = run_ukko();
  ASSERT_EQ(frames.size(), 288U);
  struct Case {
    int n;
    Limbs at;
  };
  // Frame 25's left hand has y 289.9995, truncated; frames 235 and 249 come out otherwise
  // if the angle is rounded to single precision.
  const Case cases[] = {
      {1, {{299, 243}, {399, 236}, {343, 392}}},   {16, {{276, 282}, {376, 197}, {375, 331}}},
      {25, {{249, 289}, {349, 190}, {363, 371}}},  {235, {{219, 279}, {319, 200}, {374, 345}}},
      {249, {{200, 241}, {300, 238}, {343, 392}}}, {288, {{288, 207}, {388, 272}, {343, 392}}},
  };
  for (const Case& c : cases) {
    const Limbs& got = frames[static_cast<std::size_t>(c.n - 1)];
    EXPECT_EQ(got.left_hand, c.at.left_hand) << "frame " << c.n;
    EXPECT_EQ(got.right_hand, c.at.right_hand) << "frame " << c.n;
    EXPECT_EQ(got.foot, c.at.foot) << "frame " << c.n;
  }
}

// Every frame against the schedule: frame n turns the arms to n and -n, and the leg
// goes 115, 114 ... 100, 101 ... 115 and rests, in every 36-frame cycle.
TEST(Ukko, EveryFrameFollowsTheSchedule) {
  const std::vector<Limbs> frames = run_ukko();
  ASSERT_EQ(frames.size(), 288U);
  const float pii = 18.91256F;
  const auto end = [&](int x, int y, int length, int counter) {
    const double angle = counter * static_cast<double>(pii);
    return Point{static_cast<int>(x + length * std::cos(angle)), static_cast<int>(y + length * std::sin(angle))};
  };
  for (int n = 1; n <= 288; ++n) {
    const int k = (n - 1) % 36 + 1;
    const int i3 = k <= 16 ? 116 - k : k <= 30 ? 84 + k : 115;
    const Limbs& got = frames[static_cast<std::size_t>(n - 1)];
    ASSERT_EQ(got.left_hand, end(250, 240, 50, n)) << "frame " << n;
    ASSERT_EQ(got.right_hand, end(350, 240, 50, -n)) << "frame " << n;
    ASSERT_EQ(got.foot, end(300, 330, 76, i3)) << "frame " << n << ", leg at " << i3;
  }
}

// The figure as it should look on cyan, drawn here from its description.
Canvas figure_on_cyan() {
  Canvas c;
  c.fill(3);
  device::Painter p(c);
  const device::Pen pen{5, 3, 0xFFFF};
  const auto rect = [&](int l, int t, int r, int b) {
    const device::Point corners[] = {{l, t}, {r, t}, {r, b}, {l, b}};
    p.polyline_closed(corners, pen);
  };
  p.line(300, 330, 260, 395, pen);
  p.circle(300, 145, 45, 3, 5);
  rect(270, 120, 290, 140);
  p.fill_rect(275, 125, 285, 135, 0);  // the pupil: black, no outline
  rect(300, 120, 320, 140);
  p.line(290, 130, 300, 130, pen);
  p.line(270, 160, 320, 160, pen);
  rect(275, 160, 315, 170);
  for (const int x : {285, 295, 305}) p.line(x, 160, x, 170, pen);
  return c;
}

// At every wait each pixel is either what was drawn since the wait before (this frame's
// limbs, shoulders and body), or the cyan backdrop, or the figure drawn at the start.
// The first wait shows the whole figure exactly.
TEST(Ukko, NothingStaysOnScreenButTheFigureAndTheFrame) {
  const Canvas figure = figure_on_cyan();
  Replay replay(3);
  std::size_t replayed = 0;
  bool in_scene = false;
  int frame = 0;
  const Headless* hp = nullptr;
  Headless h([&](const Canvas& canvas, std::int64_t, int) {
    const std::vector<std::string>& trace = hp->trace();
    for (; replayed < trace.size(); ++replayed) replay.apply(trace[replayed]);
    if (!in_scene) return;
    ++frame;
    int mismatches = 0;
    for (std::size_t p = 0; p < canvas.pixels().size(); ++p) {
      const std::uint8_t now = canvas.pixels()[p];
      const std::uint8_t drawn = replay.drawn.pixels()[p];
      const bool ok = drawn != Replay::untouched ? now == drawn
                      : frame == 1                ? now == figure.pixels()[p]
                                                  : now == 3 || now == figure.pixels()[p];
      if (!ok && mismatches++ < 3) {
        ADD_FAILURE() << "frame " << frame << ": pixel (" << p % Canvas::width << ", " << p / Canvas::width
                      << ") is " << int{now};
      }
    }
    replay.clear();
  });
  hp = &h;
  show_before(ukko);
  for (; replayed < h.trace().size(); ++replayed) replay.apply(h.trace()[replayed]);
  replay.clear();
  in_scene = true;
  const std::int64_t start_ms = h.now_ms();
  ukko();
  EXPECT_EQ(frame, 288);
  // cppcheck-suppress duplicateExpression ; not the same: ukko() has moved the clock on
  EXPECT_EQ(h.now_ms() - start_ms, 5184);
  EXPECT_EQ(count_colour(h.screen(), 3), Canvas::width * Canvas::height) << "the flood leaves all cyan";

  for (; replayed < h.trace().size(); ++replayed) replay.apply(h.trace()[replayed]);
  EXPECT_EQ(replay.width, 3) << "the line width is the zooming square's";
  EXPECT_EQ(replay.text_size, 2);
  EXPECT_EQ(replay.colour, 3);
  EXPECT_EQ(replay.fill, 3);
}

}  // namespace
