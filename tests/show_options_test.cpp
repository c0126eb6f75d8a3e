// The show's command line: what each argument list asks for, and the texts it answers with.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/show_options.h"

namespace {

using show_options::Action;

// Each row goes through show_options::parse as the bare argument list, without a program name. The
// message is compared for accepted rows as well, so a parse that plays or answers a question must
// leave it empty.
TEST(ShowOptions, WhatEachCommandLineAsksFor) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
    std::string message;  // with refuse
  };
  // Arguments are judged from left to right and the first that settles the matter wins: "--help
  // --bogus" asks for help, while "--bogus --help" is refused. A dash with something after it
  // counts as an option, known or not; a lone "-" and an empty argument count as stray arguments
  // and get the other message.
  const Case cases[] = {
      {{}, Action::play, ""},
      {{"--help"}, Action::help, ""},
      {{"--version"}, Action::version, ""},
      // The first question is answered, whatever follows it.
      {{"--version", "--help"}, Action::version, ""},
      {{"--help", "--bogus"}, Action::help, ""},
      {{"--check-display", "--player"}, Action::check_display, ""},
      {{"--bogus"}, Action::refuse, "unknown option '--bogus'"},
      {{"-h"}, Action::refuse, "unknown option '-h'"},
      {{"--Help"}, Action::refuse, "unknown option '--Help'"},
      {{"--bogus", "--help"}, Action::refuse, "unknown option '--bogus'"},
      {{"show.exe"}, Action::refuse, "takes no file or other argument, only options: 'show.exe'"},
      {{"-"}, Action::refuse, "takes no file or other argument, only options: '-'"},
      {{""}, Action::refuse, "takes no file or other argument, only options: ''"},
      // Only whole names: no abbreviation, however plain, nor a value after '='.
      {{"--fro", "10"}, Action::refuse, "unknown option '--fro'"},
      {{"--play"}, Action::refuse, "unknown option '--play'"},
      {{"--full"}, Action::refuse, "unknown option '--full'"},
      {{"--vers"}, Action::refuse, "unknown option '--vers'"},
      {{"--player", "--h"}, Action::refuse, "unknown option '--h'"},
      {{"--from=10"}, Action::refuse, "unknown option '--from=10'"},
      {{"--help=yes"}, Action::refuse, "unknown option '--help=yes'"},
      // "--" ends no list of options: the show has none to end.
      {{"--"}, Action::refuse, "unknown option '--'"},
      {{"--", "--help"}, Action::refuse, "unknown option '--'"},
      {{"--player", "--", "show.exe"}, Action::refuse, "unknown option '--'"},
      {{"--help", "--"}, Action::help, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    // Quoting each argument keeps an empty one visible in a failure: {"--from", ""} prints as
    // '--from' ''.
    for (const std::string_view a : c.args) line.append(" '").append(a).append("'");
    const show_options::Request r = show_options::parse(c.args);
    // EXPECT rather than ASSERT lets the remaining rows run after one fails.
    EXPECT_EQ(r.action, c.action) << line;
    EXPECT_EQ(r.message, c.message) << line;
  }
}

TEST(ShowOptions, WhereTheShowStartsAndWhoSteersIt) {
  struct Case {
    std::vector<std::string_view> args;
    // Empty when no --from was given, which keeps that apart from an explicit --from 0.
    std::optional<std::int64_t> from_ms;
    bool player;
    std::string message;  // a refusal, or empty
  };
  // --from takes the next argument as its value whatever it looks like, so "-1" is refused as a
  // bad number and not as an unknown option. A repeated option is refused even where both uses are
  // valid.
  const Case cases[] = {
      {{"--from", "0"}, 0, false, ""},
      {{"--from", "48424"}, 48424, false, ""},
      {{"--player"}, std::nullopt, true, ""},
      {{"--player", "--from", "1000"}, 1000, true, ""},
      // Past the end is for the program to say, once it knows the show's length.
      {{"--from", "99999999"}, 99999999, false, ""},
      {{"--from"}, std::nullopt, false, "--from needs a value"},
      {{"--from", "-1"}, std::nullopt, false, "--from takes a show time in milliseconds, a whole number from 0, not '-1'"},
      {{"--from", "4s"}, std::nullopt, false, "--from takes a show time in milliseconds, a whole number from 0, not '4s'"},
      {{"--from", ""}, std::nullopt, false, "--from takes a show time in milliseconds, a whole number from 0, not ''"},
      {{"--from", "1", "--from", "2"}, std::nullopt, false, "--from is given twice"},
      {{"--player", "--player"}, std::nullopt, false, "--player is given twice"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string_view a : c.args) line.append(" '").append(a).append("'");
    const show_options::Request r = show_options::parse(c.args);
    // The expected action follows from the message: an empty one means the row must play, any
    // other means it must be refused.
    EXPECT_EQ(r.action, c.message.empty() ? Action::play : Action::refuse) << line;
    EXPECT_EQ(r.message, c.message) << line;
    // A refused request promises only its action and message, so the from_ms and player of such
    // rows are never compared.
    if (!c.message.empty()) continue;
    EXPECT_EQ(r.from_ms, c.from_ms) << line;
    EXPECT_EQ(r.player, c.player) << line;
  }
}

// --scale and --fullscreen choose how the window opens, with or without the player.
TEST(ShowOptions, HowTheWindowOpens) {
  struct Case {
    std::vector<std::string_view> args;
    // 0 when no --scale was given. It cannot be mistaken for a request, because the accepted
    // values run from 1 to 8 and "--scale 0" is refused.
    int scale;
    bool fullscreen;
    std::string message;  // a refusal, or empty
  };
  // Common start of the refusals for a bad value; a row adds the quoted value, so 9 ends in "not
  // '9'".
  const std::string range = "--scale takes a whole number from 1 to 8, not ";
  // The rows try both ends of the range, 1 and 8, and their neighbours outside it, 0 and 9. In
  // "--scale --fullscreen" the second word is consumed as the value, so the complaint is about the
  // scale. Giving the same scale twice is still refused.
  const Case cases[] = {
      {{}, 0, false, ""},
      {{"--scale", "1"}, 1, false, ""},
      {{"--scale", "8"}, 8, false, ""},
      {{"--fullscreen"}, 0, true, ""},
      {{"--scale", "3", "--fullscreen"}, 3, true, ""},
      {{"--fullscreen", "--player", "--scale", "2", "--from", "80000"}, 2, true, ""},
      {{"--scale", "0"}, 0, false, range + "'0'"},
      {{"--scale", "9"}, 0, false, range + "'9'"},
      {{"--scale", "-1"}, 0, false, range + "'-1'"},
      {{"--scale", "2x"}, 0, false, range + "'2x'"},
      {{"--scale", ""}, 0, false, range + "''"},
      {{"--scale", "--fullscreen"}, 0, false, range + "'--fullscreen'"},
      {{"--scale"}, 0, false, "--scale needs a value"},
      {{"--scale", "2", "--scale", "2"}, 0, false, "--scale is given twice"},
      {{"--fullscreen", "--fullscreen"}, 0, false, "--fullscreen is given twice"},
      {{"--scale=2"}, 0, false, "unknown option '--scale=2'"},
      {{"--sc", "2"}, 0, false, "unknown option '--sc'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string_view a : c.args) line.append(" '").append(a).append("'");
    const show_options::Request r = show_options::parse(c.args);
    EXPECT_EQ(r.action, c.message.empty() ? Action::play : Action::refuse) << line;
    EXPECT_EQ(r.message, c.message) << line;
    if (!c.message.empty()) continue;
    EXPECT_EQ(r.scale, c.scale) << line;
    EXPECT_EQ(r.fullscreen, c.fullscreen) << line;
  }
}

// The overload for main's arguments must skip argv[0]: taken as an argument, "orbiflux" would be
// refused as a file. The count leaves out the closing null pointer.
TEST(ShowOptions, ArgvWithoutArgumentsPlays) {
  const char* argv[] = {"orbiflux", nullptr};
  EXPECT_EQ(show_options::parse(1, argv).action, Action::play);
  const char* asks[] = {"orbiflux", "--version", nullptr};
  EXPECT_EQ(show_options::parse(2, asks).action, Action::version);
}

TEST(ShowOptions, HelpListsEachOptionAtTheStartOfALine) {
  const std::string help = show_options::help_text();
  // Searching backwards from position 0 can match only at position 0, so this tests that the text
  // starts with the usage line.
  EXPECT_EQ(help.rfind("usage: orbiflux", 0), 0U) << help;
  // The newline and two spaces pin each option to the start of its line, so a mention inside
  // another option's description does not count. The space at the end stops a longer name from
  // matching.
  for (const char* option :
       {"\n  --from MS ", "\n  --player ", "\n  --scale N ", "\n  --fullscreen ", "\n  --check-display ",
        "\n  --help ", "\n  --version "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
  }
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
