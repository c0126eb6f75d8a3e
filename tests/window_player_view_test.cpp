// The window's side of the player, without a display: the title and the timeline as the
// status changes, a click seeking only on the timeline on view, the viewer's commands in
// order for the player's next waits.
#include "player/view/player_view.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "player/view/timeline.h"

namespace {

using device::Command;
using device::PlayerStatus;
using player::view::PlayerView;
using Kind = Command::Kind;

constexpr std::array<device::Chapter, 2> kChapters{{{"Logo", 0}, {"Black box", 6500}}};

PlayerStatus status(bool visible, const char* title = "Orbiflux - Logo") {
  PlayerStatus s;
  s.show_ms = 4000;
  s.length_ms = 10000;
  s.chapters = kChapters;
  s.visible = visible;
  s.time_text = "0:04.000";
  s.speed_text = "1x";
  s.title = title;
  return s;
}

std::vector<Command> taken(PlayerView& v) {
  std::vector<Command> out;
  while (const std::optional<Command> c = v.next()) out.push_back(*c);
  return out;
}

TEST(PlayerView, TheTitleAndTheTimelineFollowTheStatus) {
  PlayerView v;
  v.resize(640, 560);
  PlayerView::Changed c = v.set_status(status(false));
  EXPECT_TRUE(c.title);
  EXPECT_FALSE(c.overlay) << "nothing was on view and nothing is";
  EXPECT_EQ(v.title(), "Orbiflux - Logo");
  EXPECT_EQ(v.overlay(), nullptr);

  c = v.set_status(status(true));
  EXPECT_FALSE(c.title);
  EXPECT_TRUE(c.overlay);
  ASSERT_NE(v.overlay(), nullptr);
  EXPECT_EQ(v.overlay()->at, player::view::place_timeline(device::picture::fit(640, 560), 560).box);

  // Resized, the timeline moves with the picture; the same size again changes nothing.
  EXPECT_TRUE(v.resize(1400, 1050));
  EXPECT_EQ(v.overlay()->at, player::view::place_timeline(device::picture::fit(1400, 1050), 1050).box);
  EXPECT_FALSE(v.resize(1400, 1050));

  c = v.set_status(status(false, "Orbiflux - Logo (paused)"));
  EXPECT_TRUE(c.title);
  EXPECT_TRUE(c.overlay) << "the timeline went";
  EXPECT_EQ(v.overlay(), nullptr);
  EXPECT_FALSE(v.resize(640, 480)) << "nothing on view moves";
}

// A click is read against the timeline as it is when the player takes it: one where the
// timeline would be while it is hidden only brings it, and one that comes right behind a
// key meets the timeline that the key brings.
TEST(PlayerView, AClickSeeksOnlyOnTheTimelineOnView) {
  PlayerView v;
  v.resize(640, 560);
  const player::view::TimelinePlace p = player::view::place_timeline(device::picture::fit(640, 560), 560);
  v.set_status(status(false));
  v.click(p.bar_x1, p.bar_y);
  EXPECT_EQ(v.next()->kind, Kind::activity) << "hidden";
  v.control(Kind::pause);
  v.click(p.bar_x1, p.bar_y);
  v.click(p.bar_x0, p.bar_y);
  v.click(320, 240);  // on the picture
  EXPECT_EQ(v.next()->kind, Kind::pause);
  v.set_status(status(true));  // as the player answers the pause
  const std::vector<Command> c = taken(v);
  ASSERT_EQ(c.size(), 3U);
  EXPECT_EQ(c[0].kind, Kind::seek);
  EXPECT_EQ(c[0].seek_ms, 10000);
  EXPECT_EQ(c[1].kind, Kind::seek);
  EXPECT_EQ(c[1].seek_ms, 0);
  EXPECT_EQ(c[2].kind, Kind::activity);
}

TEST(PlayerView, CommandsComeInOrderAndMouseMovesInARowAreOne) {
  PlayerView v;
  v.activity();
  v.activity();
  v.control(Kind::pause);
  v.activity();
  v.control(Kind::back);
  v.control(Kind::back);
  const std::vector<Command> c = taken(v);
  ASSERT_EQ(c.size(), 5U);
  const Kind want[] = {Kind::activity, Kind::pause, Kind::activity, Kind::back, Kind::back};
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].kind, want[i]) << i;
  EXPECT_FALSE(v.next());
}

TEST(PlayerView, TheShowTimeOnViewIsThePlayers) {
  PlayerView v;
  PlayerStatus s = status(false);
  v.set_status(s);
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(v.show_ms_at(now), 4000) << "without the player's clock, the time last sent";
  s.show_ms_at = [now](std::chrono::steady_clock::time_point t) {
    return 4000 + std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
  };
  v.set_status(s);
  EXPECT_EQ(v.show_ms_at(now + std::chrono::milliseconds(250)), 4250);
}

}  // namespace
