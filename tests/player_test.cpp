// The player on a viewer's display of the tests' own (fake_viewer.h): where seeks, frame
// steps and chapter keys land and what is on view there, pause and speed against the
// wall clock, the status and its two seconds on view, the start anywhere, the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/tool_controls.h"
#include "tests/fake_viewer.h"
#include "player/from_display.h"
#include "tests/headless.h"
#include "ORBIFLUX/orbiflux.h"
#include "player/player.h"
#include "showtime/show_map.h"

namespace {

using namespace std::chrono_literals;
using device::Canvas;
using testing_support::Act;
using testing_support::click_at;
using testing_support::FakeViewer;
using testing_support::Kind;
using testing_support::late;
using testing_support::Look;
using testing_support::look;
using testing_support::press;
using testing_support::Record;
using testing_support::sleep_for;
using testing_support::stills_at;

const showtime::ShowMap& show_map() {
  static const showtime::ShowMap map = showtime::ShowMap::of_show();
  return map;
}

const std::int64_t kEnd = 87964;  // the show's length, as the show test finds it

using Pacing = device::ViewerDisplay::Pacing;

// Plays the whole show on the fake viewer, which follows the script and then watches.
Record play(const std::vector<Act>& script, std::int64_t from_ms = 0, Pacing pacing = Pacing::from_call) {
  FakeViewer viewer(script, pacing);
  player::Player(viewer, viewer.clock(), show_map(), from_ms).run();
  const Record& r = viewer.record();
  // However often the show ran again for a seek back, the display opened and closed once.
  EXPECT_EQ(r.opens, 1);
  EXPECT_EQ(r.closes, 1);
  return r;
}

// Whether a look shows the screen on view at show time t, paused there.
void expect_paused_at(const Look& l, std::int64_t t, const Canvas& still, const std::string& what) {
  EXPECT_EQ(l.status.show_ms, t) << what;
  EXPECT_TRUE(l.status.paused) << what;
  EXPECT_TRUE(l.canvas == still) << what << ": the picture is not the screen on view at " << t;
}

std::int64_t ms_between(player::WallClock::time_point a, player::WallClock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

TEST(ShowMap, ChaptersStartWhereTheShowsStepsStart) {
  std::vector<std::int64_t> starts;
  std::int64_t length = 0;
  {
    testing_support::Headless h;
    const auto step = [&](auto routine) {
      starts.push_back(h.now_ms());
      routine();
    };
    step(logo);
    step(tyhjenna);
    step([] { fillaus(3, 13); });
    step(nelio);
    step(ukko);
    step(stardest);
    step([] { fillaus(15, 13); });
    step(creditit);
    length = h.now_ms();
  }
  const showtime::ShowMap& map = show_map();
  EXPECT_EQ(map.length_ms(), length);
  ASSERT_EQ(map.chapters().size(), starts.size());
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(map.chapters()[i].start_ms, starts[i]) << map.chapters()[i].name;
    EXPECT_FALSE(map.chapters()[i].name.empty());
    names.insert(map.chapters()[i].name);
  }
  EXPECT_EQ(names.size(), starts.size()) << "every chapter has a name of its own";
  // The waits on view tile the show: each starts where the one before it ends.
  std::int64_t t = 0;
  for (const showtime::Wait& w : map.waits()) {
    ASSERT_EQ(w.start_ms, t);
    ASSERT_GT(w.ms, 0);
    t += w.ms;
  }
  EXPECT_EQ(t, length);
}

TEST(ShowMap, NeighboursOfAShowTime) {
  struct Case {
    std::int64_t ms;
    std::int64_t previous_wait, next_wait, previous_chapter, next_chapter;
  };
  // The logo's waits are 500 ms each up to 3000; the black box (from 6500) and the cyan
  // curtain (from 8370) step by 10 and 13 ms; the credits end with a curtain of 13 ms
  // steps and a last wait of 300 ms from 87664.
  const Case cases[] = {
      {0, 0, 500, 0, 6500},
      {499, 0, 500, 0, 6500},
      {500, 0, 1000, 0, 6500},
      {6500, 5000, 6510, 0, 8370},        // a chapter's first second: Page Up goes on back
      {7499, 7480, 7500, 0, 8370},
      {7500, 7490, 7510, 6500, 8370},
      {8369, 8350, 8370, 6500, 8370},
      {8370, 8360, 8383, 6500, 10060},
      {87663, 87638, 87664, 80974, kEnd},
      {87963, 87651, kEnd, 80974, kEnd},
      {kEnd, 87664, kEnd, 80974, kEnd},   // the end: the last wait is the one before
  };
  const showtime::ShowMap& map = show_map();
  for (const Case& c : cases) {
    EXPECT_EQ(map.previous_wait(c.ms), c.previous_wait) << c.ms;
    EXPECT_EQ(map.next_wait(c.ms), c.next_wait) << c.ms;
    EXPECT_EQ(map.previous_chapter(c.ms), c.previous_chapter) << c.ms;
    EXPECT_EQ(map.next_chapter(c.ms), c.next_chapter) << c.ms;
  }
}

// Paused, a click on the timeline shows exactly the screen on view at that time, going
// forwards within the run and backwards by playing the show again up to there.
TEST(Player, SeeksLandOnTheScreenOfTheirTime) {
  std::vector<std::int64_t> targets;
  const auto chapters = show_map().chapters();
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const std::int64_t end = i + 1 < chapters.size() ? chapters[i + 1].start_ms : kEnd;
    targets.push_back(chapters[i].start_ms + (end - chapters[i].start_ms) / 3);
  }
  // Back through every chapter, to the first and last instants of waits, and the ends.
  for (std::size_t i = chapters.size(); i-- > 0;) targets.push_back(chapters[i].start_ms + 7);
  for (const std::int64_t t : {std::int64_t{62619}, std::int64_t{5000}, std::int64_t{4999}, std::int64_t{0},
                               kEnd, std::int64_t{87663}, std::int64_t{30000}}) {
    targets.push_back(t);
  }
  std::vector<Act> script{press(Kind::pause)};
  for (const std::int64_t t : targets) {
    script.push_back(click_at(t));
    script.push_back(look());
  }
  script.push_back(press(Kind::pause));
  const Record r = play(script);
  const std::vector<Canvas> stills = stills_at(targets);
  ASSERT_EQ(r.looks.size(), targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    expect_paused_at(r.looks[i], targets[i], stills[i], "seek " + std::to_string(i) + " to " + std::to_string(targets[i]));
  }
  EXPECT_FALSE(r.held_for_ever);
}

// A seek back into a step begins the run at that step: the picture there and each frame
// after it are those of the show played from its start. For each step, its first wait,
// a time in its middle, and the last instant before it (which lies in the step before).
TEST(Player, SeeksBackIntoEachStepGoOnAsTheWholeShow) {
  const auto chapters = show_map().chapters();
  std::vector<std::int64_t> targets;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const std::int64_t start = chapters[i].start_ms;
    const std::int64_t end = i + 1 < chapters.size() ? chapters[i + 1].start_ms : kEnd;
    targets.push_back(start);
    targets.push_back(start + (end - start) / 2);
    if (start > 0) targets.push_back(start - 1);
  }
  constexpr int kFramesOn = 3;
  std::vector<Act> script{press(Kind::pause)};
  std::vector<std::int64_t> visits;
  for (const std::int64_t t : targets) {
    script.push_back(click_at(kEnd));
    script.push_back(click_at(t));
    script.push_back(look());
    visits.push_back(t);
    for (int k = 0; k < kFramesOn; ++k) {
      script.push_back(press(Kind::next_wait));
      script.push_back(look());
      visits.push_back(show_map().next_wait(visits.back()));
    }
  }
  script.push_back(press(Kind::pause));
  const Record r = play(script);
  const std::vector<Canvas> stills = stills_at(visits);
  ASSERT_EQ(r.looks.size(), visits.size());
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const std::int64_t target = targets[i / (kFramesOn + 1)];
    expect_paused_at(r.looks[i], visits[i], stills[i],
                     "back to " + std::to_string(target) + ", frame " + std::to_string(i % (kFramesOn + 1)));
  }
}

// Each key from a moment of the show: where it lands, paused, with the screen on view there.
TEST(Player, KeysLandWhereTheySay) {
  struct Case {
    std::int64_t from_ms;
    device::Command command;
    std::int64_t lands_ms;
  };
  const Case cases[] = {
      {20000, {Kind::back, 0}, 15000},
      {20000, {Kind::forward, 0}, 25000},
      {3000, {Kind::back, 0}, 0},              // no further than the start
      {86000, {Kind::forward, 0}, kEnd},       // or the end
      {20000, {Kind::start, 0}, 0},
      {20000, {Kind::next_chapter, 0}, 43240},
      {20000, {Kind::previous_chapter, 0}, 10060},
      {10500, {Kind::previous_chapter, 0}, 8370},  // within a chapter's first second
      {85000, {Kind::next_chapter, 0}, kEnd},
      {20000, {Kind::end, 0}, kEnd},
      {20000, {Kind::seek, -50}, 0},
      {20000, {Kind::seek, 1'000'000'000'000}, kEnd},
  };
  std::vector<Act> script{press(Kind::pause)};
  std::vector<std::int64_t> lands;
  for (const Case& c : cases) {
    script.push_back(click_at(c.from_ms));
    script.push_back({Act::What::command, c.command, {}});
    script.push_back(look());
    lands.push_back(c.lands_ms);
  }
  script.push_back(press(Kind::pause));
  const Record r = play(script);
  const std::vector<Canvas> stills = stills_at(lands);
  ASSERT_EQ(r.looks.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    expect_paused_at(r.looks[i], lands[i], stills[i], "case " + std::to_string(i));
  }
}

// '.' and ',' step from wait to wait, pausing, across a chapter's start and back.
TEST(Player, FrameStepsVisitTheWaitsInOrder) {
  const auto waits = show_map().waits();
  std::size_t holding = 0;
  while (waits[holding + 1].start_ms <= 8330) ++holding;
  std::vector<std::int64_t> visits;
  std::vector<Act> script{click_at(8330)};  // playing: the first step pauses
  for (std::size_t k = 1; k <= 6; ++k) {
    script.push_back(press(Kind::next_wait));
    script.push_back(look());
    visits.push_back(waits[holding + k].start_ms);
  }
  for (std::size_t k = 5; k-- > 0;) {
    script.push_back(press(Kind::previous_wait));
    script.push_back(look());
    visits.push_back(waits[holding + 1 + k].start_ms);
  }
  script.push_back(press(Kind::pause));
  ASSERT_EQ(visits[3], 8370) << "the steps cross into the cyan curtain";
  const Record r = play(script);
  const std::vector<Canvas> stills = stills_at(visits);
  ASSERT_EQ(r.looks.size(), visits.size());
  for (std::size_t i = 0; i < visits.size(); ++i) {
    expect_paused_at(r.looks[i], visits[i], stills[i], "step " + std::to_string(i));
  }
}

// Either step pressed while playing pauses where it lands, also ',' whose step back plays
// the show again up to there; the pause then holds.
TEST(Player, AFrameStepWhilePlayingPauses) {
  struct Case {
    std::int64_t pressed_ms;  // played for 100 ms up to there
    Kind key;
    std::int64_t lands_ms;
  };
  const Case cases[] = {
      {3600, Kind::previous_wait, 2500},  // in the logo's wait from 3000: the one from 2500
      {8375, Kind::previous_wait, 8360},  // the cyan curtain's first wait: back into the black box
      {3600, Kind::next_wait, 5000},
  };
  for (const Case& c : cases) {
    const std::string what = (c.key == Kind::previous_wait ? "',' at " : "'.' at ") + std::to_string(c.pressed_ms);
    const Record r = play({click_at(c.pressed_ms - 100), sleep_for(100ms), press(c.key), look(), sleep_for(3s),
                           look(), press(Kind::pause)});
    ASSERT_EQ(r.looks.size(), 2U) << what;
    const Canvas still = stills_at({c.lands_ms}).front();
    expect_paused_at(r.looks[0], c.lands_ms, still, what);
    expect_paused_at(r.looks[1], c.lands_ms, still, what + ", 3 s later");
    EXPECT_EQ(r.looks[1].shows, r.looks[0].shows) << what << ": nothing is shown while paused";
  }
}

// Paused, no show time passes and nothing new is shown; on resuming, the wait ends after
// what was left of it, counted from the resume.
TEST(Player, PauseHoldsTheShowTime) {
  const Record r = play({click_at(3500),  // into the logo's 2000 ms wait from 3000
                         sleep_for(200ms), press(Kind::pause), look(), sleep_for(10s), look(),
                         press(Kind::pause)});
  ASSERT_EQ(r.looks.size(), 2U);
  const Look& paused = r.looks[0];
  const Look& later = r.looks[1];
  EXPECT_EQ(paused.status.show_ms, 3700);
  EXPECT_EQ(later.status.show_ms, 3700);
  EXPECT_TRUE(later.status.paused);
  EXPECT_EQ(later.shows, paused.shows) << "nothing is shown while paused";
  EXPECT_EQ(ms_between(paused.at, later.at), 10000);
  ASSERT_GT(r.shows.size(), later.shows);
  EXPECT_EQ(ms_between(later.at, r.shows[later.shows]), 1300) << "the rest of the wait, from the resume";
}

// The status tells the show time on view at any moment of a wait, also where the status
// itself is not sent again (hidden, the clock on view does not move): at the speed, and
// standing still while paused.
TEST(Player, TheStatusTellsTheShowTimeOnViewAtAnyMoment) {
  const Record r = play({sleep_for(3300ms), look(),                    // into the logo's wait from 3000 to 5000
                         press(Kind::faster), sleep_for(100ms), look(),  // twice as fast
                         press(Kind::pause), sleep_for(1s), look(),      // paused
                         press(Kind::pause), sleep_for(3s), look(),      // on, the status hidden by then
                         click_at(85973), look(), press(Kind::pause), look(), sleep_for(2s), look()});
  ASSERT_EQ(r.looks.size(), 7U);
  const std::int64_t want[] = {3300, 3500, 3500, 3500 + 6000, 85973, 85973, 85973};
  for (std::size_t i = 0; i < r.looks.size(); ++i) EXPECT_EQ(r.looks[i].show_ms_now, want[i]) << "look " << i;
  EXPECT_EQ(r.looks[3].status.visible, false);
}

// At each speed every wait is shown, for its length divided by the speed.
TEST(Player, SpeedScalesEveryWait) {
  struct Case {
    std::vector<Kind> keys;
    int speed_log2;
    const char* text;
  };
  const Case cases[] = {
      {{}, 0, "1x"},
      {{Kind::faster}, 1, "2x"},
      {{Kind::faster, Kind::faster}, 2, "4x"},
      {{Kind::faster, Kind::faster, Kind::faster}, 2, "4x"},  // the fastest
      {{Kind::slower}, -1, "1/2x"},
      {{Kind::slower, Kind::slower, Kind::slower}, -3, "1/8x"},
      {{Kind::slower, Kind::slower, Kind::slower, Kind::slower, Kind::faster}, -2, "1/4x"},  // the slowest, then up
  };
  const auto waits = show_map().waits();
  for (const Case& c : cases) {
    std::vector<Act> script;
    for (const Kind k : c.keys) script.push_back(press(k));
    script.push_back(look());
    const Record r = play(script);
    ASSERT_EQ(r.looks.size(), 1U);
    EXPECT_EQ(r.looks[0].status.speed_log2, c.speed_log2) << c.text;
    EXPECT_EQ(r.looks[0].status.speed_text, c.text);
    ASSERT_EQ(r.shows.size(), waits.size()) << c.text << ": every wait is shown";
    for (std::size_t i = 0; i + 1 < waits.size(); ++i) {
      const auto wall = r.shows[i + 1] - r.shows[i];
      const std::chrono::nanoseconds ms = std::chrono::milliseconds(waits[i].ms);
      const auto want = c.speed_log2 >= 0 ? ms / (1 << c.speed_log2) : ms * (1 << -c.speed_log2);
      ASSERT_EQ(wall, want) << c.text << ", wait " << i << " of " << waits[i].ms << " ms";
    }
  }
}

// Commands that keep coming (a mouse that keeps moving) do not hold the show up: each
// wait still ends at its deadline.
TEST(Player, ABusyViewerDoesNotHoldTheShowUp) {
  std::vector<Act> script(40, late(Kind::activity, 30ms));  // 1200 ms of them
  script.push_back(look());
  const Record r = play(script);
  ASSERT_EQ(r.looks.size(), 1U);
  EXPECT_EQ(r.looks[0].shows, 3U) << "the waits at 0, 500 and 1000 ms came on view in turn";
  // Each ended with the first command after its deadline (at 510 and 1020 ms), and the
  // next began there, as a wait begins after the drawing before it.
  EXPECT_EQ(r.looks[0].status.show_ms, 1180);
}

// On a display that keeps a schedule, a wait that ran out late is made up by the next,
// which begins where it was due; after a stall of more than 100 ms the schedule starts
// afresh from there instead of rushing.
TEST(Player, OnScheduleLateEndsAreMadeUp) {
  struct Case {
    std::vector<Act> script;
    std::int64_t show_ms;  // on view when the script is done
    const char* what;
  };
  const Case cases[] = {
      // The waits at 0 and 500 ms end with commands 10 and 20 ms late; the third, due at
      // 1500, is on view at 1200 ms of wall time as at 1200 ms of show time.
      {std::vector<Act>(40, late(Kind::activity, 30ms)), 1200, "late by 10 and 20 ms"},
      // The first wait ends 150 ms late: the next begins then, 150 ms behind for good.
      {{late(Kind::activity, 650ms), late(Kind::activity, 550ms)}, 1050, "a stall"},
  };
  for (const Case& c : cases) {
    std::vector<Act> script = c.script;
    script.push_back(look());
    const Record scheduled = play(script, 0, Pacing::on_schedule);
    ASSERT_EQ(scheduled.looks.size(), 1U) << c.what;
    EXPECT_EQ(scheduled.looks[0].shows, 3U) << c.what;
    EXPECT_EQ(scheduled.looks[0].status.show_ms, c.show_ms) << c.what;
  }
}

// A change of speed within a wait keeps the show time reached and plays the rest faster.
TEST(Player, SpeedChangesWithinAWait) {
  const Record r = play({click_at(3000), sleep_for(1000ms), press(Kind::faster), look()});
  ASSERT_EQ(r.looks.size(), 1U);
  EXPECT_EQ(r.looks[0].status.show_ms, 4000);
  EXPECT_EQ(ms_between(r.looks[0].at, r.shows[r.looks[0].shows]), 500);
}

// Started at a moment, the first picture is the screen on view then, for the rest of its
// wait; at the very end it is the last screen, and the show ends.
TEST(Player, StartsAnywhere) {
  const std::vector<std::int64_t> starts{0, 3500, 8371, 48424, 62619, 87663, 87664, kEnd};
  const std::vector<Canvas> stills = stills_at(starts);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::int64_t from = starts[i];
    const Record r = play({look()}, from);
    ASSERT_EQ(r.looks.size(), 1U) << from;
    EXPECT_EQ(r.looks[0].shows, 1U) << from;
    EXPECT_EQ(r.looks[0].status.show_ms, from);
    EXPECT_TRUE(r.looks[0].canvas == stills[i]) << "the first picture from " << from;
    if (from == kEnd) {
      EXPECT_EQ(r.shows.size(), 1U);
      continue;
    }
    const auto waits = show_map().waits();
    std::size_t holding = 0;
    while (holding + 1 < waits.size() && waits[holding + 1].start_ms <= from) ++holding;
    ASSERT_EQ(r.shows.size(), waits.size() - holding) << from;
    const auto first_over = r.shows.size() > 1 ? r.shows[1] : r.closed_at;
    EXPECT_EQ(ms_between(r.shows[0], first_over), waits[holding].start_ms + waits[holding].ms - from) << from;
  }
}

// The status: hidden at first; on view for 2 s after each control or mouse move, also
// while paused; the clock, the chapter and the title follow the show.
TEST(Player, StatusComesForTwoSecondsAfterEachControl) {
  const Record r = play({sleep_for(1s), look(),                      // 0: hidden
                         press(Kind::activity), look(),              // 1: on view
                         sleep_for(1900ms), look(),                  // 2: still
                         sleep_for(200ms), look(),                   // 3: hidden again
                         press(Kind::pause), look(),                 // 4: paused, on view
                         sleep_for(2500ms), look(),                  // 5: hidden though paused
                         click_at(83500), look(),                    // 6: elsewhere
                         press(Kind::pause), sleep_for(100ms), look(),  // 7: playing on
                         click_at(kEnd)});
  ASSERT_EQ(r.looks.size(), 8U);
  const bool visible[] = {false, true, true, false, true, false, true, true};
  for (std::size_t i = 0; i < r.looks.size(); ++i) EXPECT_EQ(r.looks[i].status.visible, visible[i]) << "look " << i;
  EXPECT_EQ(r.looks[0].status.title, "Orbiflux - Logo");
  EXPECT_EQ(r.looks[2].status.show_ms - r.looks[1].status.show_ms, 1900) << "the clock moves on in a long wait";
  EXPECT_EQ(r.looks[4].status.show_ms, 3100);
  EXPECT_EQ(r.looks[4].status.time_text, "0:03.100");
  EXPECT_EQ(r.looks[4].status.title, "Orbiflux - Logo (paused)");
  const device::PlayerStatus& credits = r.looks[6].status;
  EXPECT_EQ(credits.time_text, "1:23.500");
  EXPECT_EQ(credits.chapter, 7U);
  EXPECT_EQ(credits.title, "Orbiflux - Credits (paused)");
  EXPECT_EQ(credits.length_ms, kEnd);
  EXPECT_EQ(credits.chapters.size(), 8U);
  EXPECT_EQ(r.looks[7].status.show_ms, 83600);
  EXPECT_EQ(r.looks[7].status.title, "Orbiflux - Credits");
}

// A seek to the end while playing shows the last screen and ends the show; paused, the
// last screen stays until the show is resumed, and the show can be sought back from it.
// The keys that go to the end (Page Down past the last chapter, End) pause there.
TEST(Player, TheEndOfTheShow) {
  const std::vector<Canvas> stills = stills_at({kEnd, 87664});
  {
    const Record r = play({sleep_for(100ms), look(), click_at(kEnd)});
    ASSERT_EQ(r.looks.size(), 1U);
    EXPECT_EQ(r.shows.size(), r.looks[0].shows + 1) << "only the last screen after the seek";
    EXPECT_EQ(r.shows.back(), r.looks[0].at) << "at once";
  }
  const Record r = play({press(Kind::pause), click_at(kEnd), look(), sleep_for(5s), look(),
                         press(Kind::previous_wait), look(), press(Kind::next_wait), look(), press(Kind::pause)});
  ASSERT_EQ(r.looks.size(), 4U);
  expect_paused_at(r.looks[0], kEnd, stills[0], "the end");
  expect_paused_at(r.looks[1], kEnd, stills[0], "the end, 5 s later");
  expect_paused_at(r.looks[2], 87664, stills[1], "a step back from the end");
  expect_paused_at(r.looks[3], kEnd, stills[0], "a step on to the end");
  EXPECT_EQ(r.shows.size(), r.looks[3].shows) << "resumed at the end, the show ends";
  EXPECT_FALSE(r.held_for_ever);

  // Page Down in the last chapter and End go to the end while playing too, and hold it
  // paused, however long; playing on from there ends the show.
  struct Case {
    const char* what;
    std::int64_t from_ms;
    Kind key;
  };
  for (const Case& c : {Case{"Page Down in the last chapter", 85000, Kind::next_chapter},
                        Case{"End in the last chapter", 85000, Kind::end}, Case{"End", 20000, Kind::end}}) {
    const Record played = play({click_at(c.from_ms), sleep_for(100ms), press(c.key), look(), sleep_for(5s), look(),
                                press(Kind::pause)});
    ASSERT_EQ(played.looks.size(), 2U) << c.what;
    expect_paused_at(played.looks[0], kEnd, stills[0], c.what);
    expect_paused_at(played.looks[1], kEnd, stills[0], std::string(c.what) + ", 5 s later");
    EXPECT_EQ(played.shows.size(), played.looks[1].shows) << c.what << ": resumed at the end, the show ends";
    EXPECT_FALSE(played.held_for_ever) << c.what;
  }
}

// Closing the display ends the show as it ends the plain show: status 130, in a wait and
// where the end is held.
TEST(PlayerDeathTest, ClosingTheDisplayEndsWithStatus130) {
  EXPECT_EXIT(play({sleep_for(100ms), press(Kind::close)}), testing::ExitedWithCode(130), "");
  EXPECT_EXIT(play({press(Kind::pause), click_at(kEnd), press(Kind::close)}), testing::ExitedWithCode(130), "");
}

// What a plain display is handed when the show starts at a moment of its own.
struct Handed {
  std::vector<int> delays;
  std::vector<std::int64_t> starts;  // the show time of each, as the display can know it
  Canvas first;
  int opens = 0;
  int closes = 0;
};

class RecordingDisplay final : public device::Display {
 public:
  explicit RecordingDisplay(Handed& handed) : handed_(handed) {}
  GraphResult open() override {
    ++handed_.opens;
    return GraphResult::ok;
  }
  bool delay(const Canvas& canvas, int ms) override {
    if (handed_.delays.empty()) handed_.first = canvas;
    handed_.delays.push_back(ms);
    handed_.starts.push_back(next_ms_);
    next_ms_ += ms;
    return true;
  }
  void close() override { ++handed_.closes; }
  void continue_at(std::int64_t show_ms) override { next_ms_ = show_ms; }

 private:
  Handed& handed_;
  std::int64_t next_ms_ = 0;  // its own count of the waits, unless told
};

// Any display starts at the moment: the wait that holds it for what is left of it, then
// every wait as the show makes it; at the very end, the last screen.
TEST(FromDisplay, StartsAPlainDisplayAtTheMoment) {
  const std::vector<std::int64_t> starts{0, 3500, 87663, kEnd};
  const std::vector<Canvas> stills = stills_at(starts);
  const auto waits = show_map().waits();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    Handed handed;
    device::install_display(std::make_unique<player::FromDisplay>(std::make_unique<RecordingDisplay>(handed), starts[i]));
    initgraph();
    esitys();
    closegraph();
    EXPECT_EQ(handed.opens, 1);
    EXPECT_EQ(handed.closes, 1);
    EXPECT_TRUE(handed.first == stills[i]) << "the first picture from " << starts[i];
    ASSERT_FALSE(handed.starts.empty());
    EXPECT_EQ(handed.starts.front(), starts[i]) << "told where it begins";
    EXPECT_EQ(handed.starts.back() + handed.delays.back(), kEnd) << "and counting on from there, from " << starts[i];
    if (starts[i] == kEnd) {
      EXPECT_EQ(handed.delays, std::vector<int>{0});
      continue;
    }
    std::size_t holding = 0;
    while (holding + 1 < waits.size() && waits[holding + 1].start_ms <= starts[i]) ++holding;
    std::vector<int> want{static_cast<int>(waits[holding].start_ms + waits[holding].ms - starts[i])};
    for (std::size_t k = holding + 1; k < waits.size(); ++k) want.push_back(waits[k].ms);
    EXPECT_EQ(handed.delays, want) << "from " << starts[i];
  }
}

}  // namespace
