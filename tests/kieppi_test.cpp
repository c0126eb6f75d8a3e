// The zooming square and the star destroyer: their shared flight, read back from the
// trace, and what is on view at every wait.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "tests/scene_support.h"

namespace {

using device::Canvas;
// The scene tests' helpers, nearly all of them used here: headless.h and scene_support.h.
using namespace testing_support;

// A segment of a figure between two of its points: 0 the centre, 1 to 4 the corners.
struct Join {
  int from, to;
};

struct Scene {
  const char* name;
  void (*run)();
  std::vector<Join> figure;  // in drawing order
  int caption_frame;
  int last_frame;
  std::vector<std::string> before;   // every call before frame 0
  std::vector<std::string> caption;  // every call between the caption frame and the next
  std::vector<std::string> after;    // every call after the last frame
};

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"nelio",
       nelio,
       {{1, 2}, {2, 3}, {3, 4}, {4, 1}},
       170,
       845,
       {"setlinestyle 0 0 3", "settextstyle 0 0 3", "setcolor 15", "delay 1000",
        "outtextxy 135 200 \"2D ZOOMING SQUARE\"", "setcolor 4", "outtextxy 131 200 \"2D ZOOMING SQUARE\"",
        "delay 1500", "setcolor 3", "setfillstyle 1 3", "fillpoly 4 100 170 600 170 600 270 100 270"},
       {"setcolor 15", "settextstyle 0 0 2", "outtextxy 138 200 \"YOU HAVE SEEN NOTHING YET!\"", "setcolor 4",
        "outtextxy 135 200 \"YOU HAVE SEEN NOTHING YET!\"", "delay 900", "setcolor 3", "setfillstyle 1 3",
        "fillpoly 4 100 170 600 170 600 270 100 270", "setcolor 15", "outtextxy 138 200 \"     IT WILL BE BACK!\"",
        "setcolor 4", "outtextxy 135 200 \"     IT WILL BE BACK!\"", "delay 1400", "setcolor 3",
        "setfillstyle 1 3", "fillpoly 4 100 170 600 170 600 270 100 270"},
       {"delay 500", "setcolor 15", "outtextxy 138 200 \"     320200, VELT HEH!\"", "setcolor 4",
        "outtextxy 135 200 \"     320200, VELT HEH!\"", "delay 2000", "setcolor 3", "setfillstyle 1 3",
        "fillpoly 4 100 170 600 170 600 270 100 270", "delay 500"}},
      {"stardest",
       stardest,
       {{0, 2}, {0, 4}, {3, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}},
       210,
       861,
       {"setcolor 15", "outtextxy 138 200 \"     3D STARDESTROYER\"", "setcolor 4",
        "outtextxy 135 200 \"     3D STARDESTROYER\"", "delay 2000", "setcolor 3", "setfillstyle 1 3",
        "fillpoly 4 100 170 600 170 600 270 100 270", "delay 500"},
       {"setcolor 15", "outtextxy 138 200 \"     TO BE CONTINUE...\"", "setcolor 4",
        "outtextxy 135 200 \"     TO BE CONTINUE...\"", "delay 2000", "setcolor 3", "setfillstyle 1 3",
        "fillpoly 4 100 170 600 170 600 270 100 270", "delay 500"},
       {}},
  };
  return all;
}

// A scene's run read back from its trace: the calls outside the frames, and each frame's
// points P0 to P4 as its lines join them. A frame is "setcolor 5", the figure's lines,
// "delay 30", "setcolor 3" and the same lines again.
struct Flight {
  std::vector<std::string> before;
  std::vector<std::vector<Point>> frames;
  std::map<int, std::vector<std::string>> between;  // after frame f, before frame f + 1
};

Flight read_flight(const Scene& scene, const std::vector<std::string>& trace, std::size_t begin) {
  Flight f;
  std::size_t i = begin;
  const auto next = [&]() -> std::string { return i < trace.size() ? trace[i++] : "(end of trace)"; };
  while (i < trace.size() && trace[i] != "setcolor 5") f.before.push_back(next());
  while (i < trace.size()) {
    if (trace[i] != "setcolor 5") {
      f.between[static_cast<int>(f.frames.size()) - 1].push_back(next());
      continue;
    }
    const int frame = static_cast<int>(f.frames.size());
    ++i;
    std::vector<Point> p(5, Point{INT32_MIN, INT32_MIN});
    std::vector<std::string> drawn;
    for (const Join j : scene.figure) {
      drawn.push_back(next());
      Segment s{};
      if (!parse_line(drawn.back(), s)) {
        ADD_FAILURE() << scene.name << " frame " << frame << ": expected a line, got " << drawn.back();
        return f;
      }
      for (const auto& [k, q] : {std::pair{j.from, Point{s.x1, s.y1}}, std::pair{j.to, Point{s.x2, s.y2}}}) {
        if (p[k].x == INT32_MIN) p[k] = q;
        EXPECT_EQ(p[k], q) << scene.name << " frame " << frame << ": the figure's lines disagree on P" << k;
      }
    }
    EXPECT_EQ(next(), "delay 30") << scene.name << " frame " << frame;
    EXPECT_EQ(next(), "setcolor 3") << scene.name << " frame " << frame;
    for (const std::string& line : drawn) {
      EXPECT_EQ(next(), line) << scene.name << " frame " << frame << ": the erase differs from the drawing";
    }
    f.frames.push_back(p);
  }
  return f;
}

// Runs the scene from the state the show gives it and reads its flight.
Flight fly(const Scene& scene) {
  Headless h;
  show_before(scene.run);
  const std::size_t begin = h.trace().size();
  scene.run();
  return read_flight(scene, h.trace(), begin);
}

TEST(Kieppi, TraceFollowsTheScore) {
  for (const Scene& scene : scenes()) {
    SCOPED_TRACE(scene.name);
    const Flight f = fly(scene);
    EXPECT_EQ(f.before, scene.before);
    ASSERT_EQ(f.frames.size(), static_cast<std::size_t>(scene.last_frame + 1));
    std::map<int, std::vector<std::string>> between = {{scene.caption_frame, scene.caption}};
    if (!scene.after.empty()) between[scene.last_frame] = scene.after;
    EXPECT_EQ(f.between, between) << "only the caption frame and the end have calls between frames";
  }
}

// Corners that a slip in rounding, truncation or the schedule would move.
TEST(Kieppi, PointsAtTheTellingFrames) {
  struct Case {
    int scene;  // 0 the square, 1 the star destroyer
    int frame;
    int point;  // 0 the centre, 1 to 4 the corners
    Point at;
  };
  const Point rest_square{315, 200};
  const Point rest_star{395, 200};
  const Case cases[] = {
      // Frame 0 already has the indices raised once; -124.03, 259.86 and -179.85 truncate
      // toward zero.
      {0, 0, 1, {-60, 207}}, {0, 0, 2, {-124, 259}}, {0, 0, 3, {-179, 195}}, {0, 0, 4, {-115, 140}},
      // r = 0: the square shrinks to its centre, the star destroyer to the segment out to P1.
      {0, 396, 1, rest_square}, {0, 396, 2, rest_square}, {0, 396, 3, rest_square}, {0, 396, 4, rest_square},
      {0, 577, 1, rest_square}, {0, 577, 2, rest_square}, {0, 577, 3, rest_square}, {0, 577, 4, rest_square},
      {1, 396, 0, rest_star}, {1, 396, 1, {195, 200}}, {1, 396, 2, rest_star}, {1, 396, 3, rest_star},
      {1, 396, 4, rest_star}, {1, 577, 0, rest_star}, {1, 577, 1, {195, 200}}, {1, 577, 2, rest_star},
      {1, 577, 3, rest_star}, {1, 577, 4, rest_star},
      // Off the top left corner, handed to the device as it is.
      {1, 736, 1, {-2, -9}},
      // The last frames: the square about (703, 200), the star destroyer about (879, 200).
      {0, 845, 1, {646, 220}}, {0, 845, 2, {679, 144}}, {0, 845, 3, {758, 176}}, {0, 845, 4, {725, 255}},
      {1, 861, 0, {879, 200}}, {1, 861, 1, {738, 206}},
  };
  const Flight flights[] = {fly(scenes()[0]), fly(scenes()[1])};
  for (const Case& c : cases) {
    const Flight& f = flights[c.scene];
    ASSERT_LT(static_cast<std::size_t>(c.frame), f.frames.size());
    EXPECT_EQ(f.frames[static_cast<std::size_t>(c.frame)][static_cast<std::size_t>(c.point)], c.at)
        << scenes()[static_cast<std::size_t>(c.scene)].name << " frame " << c.frame << " P" << c.point;
  }
}

// A value that moves evenly from v0, drawn in frame f0, to v1, drawn in frame f1.
struct Ramp {
  int f0, v0, f1, v1;
};

int at_frame(std::span<const Ramp> ramps, int frame) {
  for (const Ramp& r : ramps) {
    if (frame < r.f0 || frame > r.f1) continue;
    return r.f0 == r.f1 ? r.v0 : r.v0 + (r.v1 - r.v0) * (frame - r.f0) / (r.f1 - r.f0);
  }
  ADD_FAILURE() << "no ramp holds frame " << frame;
  return 0;
}

// Every frame of both flights against the values each frame draws with, given as even
// ramps between the frames where the motion changes, rather than as update rules.
TEST(Kieppi, EveryFrameDrawsTheScheduledValues) {
  const Ramp y[] = {{0, 200, 641, 200}, {641, 200, 676, 410}, {676, 410, 736, 50}, {736, 50, 761, 200},
                    {761, 200, 861, 200}};
  const Ramp r[] = {{0, 60, 246, 60},  {246, 60, 306, 180}, {306, 180, 396, 0}, {396, 0, 426, 60},
                    {426, 60, 427, 60}, {427, 60, 487, 180}, {487, 180, 577, 0}, {577, 0, 607, 60},
                    {607, 60, 861, 60}};
  struct Schedule {
    std::vector<Ramp> x, i1;
    int spacing[4];  // the corners' index offsets from P1
    double shift;    // taken off P1's x
  };
  const Schedule schedules[] = {
      {{{0, -120, 171, 735}, {171, 735, 241, 315}, {241, 315, 610, 315}, {610, 315, 641, 439},
        {641, 439, 661, 559}, {661, 559, 741, 79}, {741, 79, 845, 703}},
       {{0, 2, 169, 171}, {169, 171, 170, 171}, {170, 171, 609, -268}, {609, -268, 610, -268},
        {610, -268, 675, -203}, {675, -203, 676, -203}, {676, -203, 736, -263}, {736, -263, 737, -263},
        {737, -263, 845, -155}},
       {0, 24, 49, 74},
       0.0},
      {{{0, -120, 211, 935}, {211, 935, 301, 395}, {301, 395, 610, 395}, {610, 395, 641, 519},
        {641, 519, 661, 639}, {661, 639, 741, 159}, {741, 159, 861, 879}},
       {{0, 2, 169, 171}, {169, 171, 211, 171}, {211, 171, 609, -227}, {609, -227, 610, -227},
        {610, -227, 675, -162}, {675, -162, 676, -162}, {676, -162, 736, -222}, {736, -222, 737, -222},
        {737, -222, 861, -98}},
       {0, 10, 21, 32},
       200.0},
  };
  const float pii = 18.91256F;
  for (std::size_t s = 0; s < 2; ++s) {
    const Scene& scene = scenes()[s];
    const Schedule& sc = schedules[s];
    const Flight f = fly(scene);
    ASSERT_EQ(f.frames.size(), static_cast<std::size_t>(scene.last_frame + 1)) << scene.name;
    for (int frame = 0; frame <= scene.last_frame; ++frame) {
      const int cx = at_frame(sc.x, frame);
      const int cy = at_frame(y, frame);
      const int radius = at_frame(r, frame);
      const int i1 = at_frame(sc.i1, frame);
      std::vector<Point> expected{{cx, cy}};
      for (int k = 0; k < 4; ++k) {
        const double angle = (i1 + sc.spacing[k]) * static_cast<double>(pii);
        const double shift = k == 0 ? sc.shift : 0.0;
        expected.push_back({static_cast<int>(radius * std::cos(angle) + cx - shift),
                            static_cast<int>(radius * std::sin(angle) + cy)});
      }
      const std::vector<Point>& got = f.frames[static_cast<std::size_t>(frame)];
      // The square has no line to its centre, so its P0 is not in the trace.
      for (std::size_t k = s == 0 ? 1 : 0; k < 5; ++k) {
        ASSERT_EQ(got[k], expected[k]) << scene.name << " frame " << frame << " P" << k << " (centre " << cx
                                       << ", " << cy << ", r " << radius << ", i1 " << i1 << ")";
      }
    }
  }
}

// At every wait the screen holds the backdrop and exactly what was drawn since the wait
// before: the figure of that frame, or the title card or caption, and nothing left over.
TEST(Kieppi, NothingStaysOnScreenButTheFrameOrTheCaption) {
  struct Visibility {
    int first, hidden_from, hidden_to, last;  // frames with magenta on view
  };
  const Visibility seen[] = {{14, 161, 179, 843}, {24, 195, 219, 847}};
  for (std::size_t s = 0; s < 2; ++s) {
    const Scene& scene = scenes()[s];
    SCOPED_TRACE(scene.name);
    Replay replay(3);
    std::size_t replayed = 0;
    bool in_scene = false;
    int waits = 0;
    int frame = -1;
    std::vector<int> shown;  // frames with any of the figure on view
    const Headless* hp = nullptr;
    Headless h([&](const Canvas& canvas, std::int64_t, int ms) {
      const std::vector<std::string>& trace = hp->trace();
      for (; replayed < trace.size(); ++replayed) replay.apply(trace[replayed]);
      if (!in_scene) return;
      ++waits;
      if (ms == 30) ++frame;
      int mismatches = 0;
      for (std::size_t p = 0; p < canvas.pixels().size(); ++p) {
        const std::uint8_t want = replay.drawn.pixels()[p] == Replay::untouched ? 3 : replay.drawn.pixels()[p];
        if (canvas.pixels()[p] != want && mismatches++ < 3) {
          ADD_FAILURE() << "wait " << waits << " (" << ms << " ms, frame " << frame << "): pixel ("
                        << p % Canvas::width << ", " << p / Canvas::width << ") is "
                        << int{canvas.pixels()[p]} << ", not " << int{want};
        }
      }
      if (ms == 30 && count_colour(canvas, 5) > 0) shown.push_back(frame);
      replay.clear();
    });
    hp = &h;
    show_before(scene.run);
    for (; replayed < h.trace().size(); ++replayed) replay.apply(h.trace()[replayed]);
    replay.clear();
    in_scene = true;
    scene.run();
    EXPECT_EQ(frame, scene.last_frame);
    EXPECT_EQ(count_colour(h.screen(), 3), Canvas::width * Canvas::height) << "the scene ends on all cyan";

    const Visibility& v = seen[s];
    std::vector<int> expected;
    for (int f = v.first; f <= v.last; ++f) {
      if (f < v.hidden_from || f > v.hidden_to) expected.push_back(f);
    }
    EXPECT_EQ(shown, expected) << "frames in which the figure is on view";
  }
}

TEST(Kieppi, WaitsAndTheSettingsLeftBehind) {
  const std::int64_t waits_ms[] = {33180, 30860};
  for (std::size_t s = 0; s < 2; ++s) {
    const Scene& scene = scenes()[s];
    SCOPED_TRACE(scene.name);
    Headless h;
    show_before(scene.run);
    const std::int64_t start_ms = h.now_ms();
    scene.run();
    // cppcheck-suppress duplicateExpression ; not the same: the scene has moved the clock on
    EXPECT_EQ(h.now_ms() - start_ms, waits_ms[s]);
    Replay settings(3);
    for (const std::string& call : h.trace()) settings.apply(call);
    EXPECT_EQ(settings.width, 3);
    EXPECT_EQ(settings.text_size, 2);
    EXPECT_EQ(settings.colour, 3);
    EXPECT_EQ(settings.fill, 3);
  }
}

}  // namespace
