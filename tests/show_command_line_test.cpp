// The show's command line from outside: what it prints for each question, and that a
// refused command line stops before graphics start (with no display, starting them
// would end with status 1 and the failure texts instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

#ifdef ORBIFLUX_SHOW

namespace {

using testing_support::Launch;
using testing_support::Out;
using testing_support::Result;

Result run_show(const std::vector<std::string>& args, Out out = Out::captured) {
  Launch launch;
  launch.argv = {ORBIFLUX_SHOW};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
  launch.out = out;
  return testing_support::run(launch);
}

bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

TEST(ShowCommandLine, QuestionsAreAnsweredOnStandardOutput) {
  const Result help = run_show({"--help"});
  EXPECT_TRUE(help.exited && help.status == 0 && help.err.empty()) << help.describe();
  EXPECT_EQ(help.out.rfind("usage: orbiflux", 0), 0U) << help.out;

  const Result version = run_show({"--version"});
  EXPECT_TRUE(version.exited && version.status == 0 && version.err.empty()) << version.describe();
  EXPECT_EQ(version.out.rfind("orbiflux ", 0), 0U) << version.out;
  EXPECT_TRUE(one_line(version.out)) << version.out;
}

// What a refusal echoes has its control characters escaped: no line break nor escape
// sequence of the argument reaches the terminal.
TEST(ShowCommandLine, RefusalsAreOneLineAndStatus2) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"-x"}, {"EGAVGA.BGI"}, {"--help=yes"}, {"--", "--help"}, {"--from"}, {"--from", "soon"},
           {"--from", "-1"}, {"--from", "87965"}, {"--from", "1", "--from", "2"}, {"--player", "--player"},
           {"--fro", "10"}, {"--full"}, {"--scale", "9"}, {"--scale"}, {"--bad\n\x1b[2J"}, {"file\tname\r"}, {"--from", "1\x1b]0;title\x07"}, {"\xc2\x9b" "2J"}}) {
    const Result r = run_show(args);
    EXPECT_TRUE(r.exited && r.status == 2 && r.out.empty()) << args.front() << ": " << r.describe();
    EXPECT_EQ(r.err.rfind("orbiflux: ", 0), 0U) << r.err;
    EXPECT_TRUE(one_line(r.err)) << r.err;
    // The arguments above hold no letters beyond ASCII, so neither may the line.
    const std::string line = r.err.substr(0, r.err.find('\n'));
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
        << "a control character reached standard error: " << r.err;
  }
  EXPECT_EQ(run_show({"--bad\n\x1b[2J"}).err, "orbiflux: unknown option '--bad\\n\\x1b[2J' (see orbiflux --help)\n");
}

// A start past the end of the show is refused, naming the end; the length is known
// without a display, from the show played on the virtual clock.
TEST(ShowCommandLine, AStartPastTheEndNamesTheEnd) {
  const Result r = run_show({"--from", "90000"});
  EXPECT_TRUE(r.exited && r.status == 2 && r.out.empty()) << r.describe();
  EXPECT_EQ(r.err, "orbiflux: --from 90000 is past the end of the show at 87964 ms; give 0 to 87964 (see orbiflux --help)\n");
}

// The window takes the player's controls: --player plays, here unseen through SDL's
// offscreen driver from late in the show, on to its farewell.
TEST(ShowCommandLine, PlayerPlays) {
  Launch launch;
  launch.argv = {ORBIFLUX_SHOW, "--player", "--from", "87500"};
  launch.env = {{"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"SDL_VIDEODRIVER", "offscreen"},
                {"ASAN_OPTIONS", testing_support::asan_without_leak_check()}};
  const Result r = testing_support::run(launch);
  EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
  EXPECT_EQ(r.out, "Shit olipa lyhyt;-)");
  EXPECT_EQ(r.err, "");
}

// The window's options go with the player's and with --from; the offscreen driver takes
// the choice as any window would, and the show plays on to its farewell.
TEST(ShowCommandLine, TheWindowsOptionsPlay) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--scale", "2", "--from", "87500"}, {"--fullscreen", "--player", "--scale", "3", "--from", "87500"}}) {
    Launch launch;
    launch.argv = {ORBIFLUX_SHOW};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = {{"DISPLAY", std::nullopt},
                  {"WAYLAND_DISPLAY", std::nullopt},
                  {"SDL_VIDEODRIVER", "offscreen"},
                  {"ASAN_OPTIONS", testing_support::asan_without_leak_check()}};
    const Result r = testing_support::run(launch);
    EXPECT_TRUE(r.exited && r.status == 0) << args.front() << ": " << r.describe();
    EXPECT_EQ(r.out, "Shit olipa lyhyt;-)");
    EXPECT_EQ(r.err, "");
  }
}

// make run's last step: where the show cannot start, the show's check says why and make
// run what else to do, each a line on standard error behind the show's own two lines.
TEST(ShowCommandLine, MakeRunSaysWhyTheShowCouldNotStart) {
  Launch launch;
  launch.argv = {"sh", ORBIFLUX_PLAY_SCRIPT, ORBIFLUX_SHOW, "build"};
  launch.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "nosuch"}};
  const Result r = testing_support::run(launch);
  EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
  EXPECT_EQ(r.out, "Graphics error: Graphics hardware not detected\nPress any key to halt:");
  const std::string check =
      "\norbiflux: no window can open here: SDL could not start a video driver that SDL_VIDEODRIVER names (nosuch): ";
  EXPECT_EQ(r.err.rfind(check, 0), 0U) << r.err;
  const std::size_t hint = r.err.find("\nmake run: the show could not play in a window here (status 1)");
  EXPECT_NE(hint, std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  EXPECT_NE(r.err.find("build/orbiflux-render --png still.png --at 4000", hint), std::string::npos) << r.err;
}

// Without a standard output the answer is lost, and it says so. (A pipe whose reader has
// gone ends it with SIGPIPE, as it ends any program that writes to one.)
TEST(ShowCommandLine, AnAnswerThatCannotBeWrittenIsAnError) {
  const Result r = run_show({"--help"}, Out::closed);
  EXPECT_TRUE(r.exited && r.status == 2) << r.describe();
  EXPECT_EQ(r.err.rfind("orbiflux: cannot write to standard output: ", 0), 0U) << r.err;
  EXPECT_TRUE(one_line(r.err)) << r.err;
}

}  // namespace

#endif
