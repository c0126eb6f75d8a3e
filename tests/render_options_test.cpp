// The render tool's command line: what each option asks for, every fault it refuses, and
// a usage text that names exactly the options it takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "orbiflux_version.h"
#include "render/render_options.h"

namespace {

using tools::Options;
using tools::ParseResult;

// Quotes each argument for a failure message, so that an empty one still shows, as '', and one
// with spaces stays in one piece. An empty command line gives an empty string.
std::string shown(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

// Every fault, each refused with its own line; the first fault on the command line is
// the one named.
TEST(RenderOptions, RefusesEachFaultWithItsOwnLine) {
  // The middle of a message: a row puts the option's name before it and the refused value in
  // quotes after it. Both ends of the range are allowed, so the rows try 1000000000001, one past
  // the top.
  const std::string time_range = " takes a show time in milliseconds from 0 to 1000000000000, not ";
  // The refused rate goes between this piece and the next. A frame lasts 100 / fps hundredths: 50
  // gives 2 and passes, 60 gives 1.67, which is not whole, and 100 gives 1, which is below the two
  // required.
  const std::string gif = "a .gif shows each frame a whole number of hundredths of a second, two or more: --fps ";
  const std::string gif_rates = " cannot be shown exactly; use 50, 25, 20, 10, 5, 4, 2 or 1";
  // Shared by the region that leaves the screen and the one with a number missing: parse gives
  // both the same message, with the text as it was typed.
  const std::string crop = "--crop takes X,Y,W,H, a region of at least one pixel inside the 640 x 480 screen, not ";
  // A command line without the program's name, and the whole message expected for it.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Order within a row matters. An unreadable argument is named before any check of how options
  // combine: --at 5 --png reports the missing value, not a broken pair. Limits that depend on
  // other options are tried as well: --size 65x64 fits the screen but not the 64x64 crop it
  // shrinks, and --to 0 alone fails because --from counts as 0 when it is not given. --chapters
  // takes standard output without a '-', so it collides with any output sent there.
  const Case cases[] = {
      // What cannot be read.
      {{"--bogus"}, "unknown option '--bogus'"},
      {{""}, "unknown option ''"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"clip.y4m"}, "unknown option 'clip.y4m'"},
      {{"-"}, "unknown option '-'"},
      // Only whole names: no abbreviation, unique or not, nor a value after '=', nor
      // short options run together.
      {{"--fro", "10"}, "unknown option '--fro'"},
      {{"--fr", "10"}, "unknown option '--fr'"},
      {{"--chap"}, "unknown option '--chap'"},
      {{"--vid", "x.y4m"}, "unknown option '--vid'"},
      {{"--video", "x.y4m", "--f", "24"}, "unknown option '--f'"},
      {{"--trace=t"}, "unknown option '--trace=t'"},
      {{"--chapters=yes"}, "unknown option '--chapters=yes'"},
      {{"-hh"}, "unknown option '-hh'"},
      {{"-H"}, "unknown option '-H'"},
      // "--" ends no list of options: the tool has nothing else to take.
      {{"--"}, "unknown option '--'"},
      {{"--trace", "t", "--", "--chapters"}, "unknown option '--'"},
      {{"--fro"}, "unknown option '--fro'"},
      {{"--trace"}, "--trace needs a value"},
      {{"--at", "5", "--png"}, "--png needs a value"},
      {{"--video", "x.y4m", "--video", "y.y4m"}, "--video is given twice"},
      {{"--png", "a.png", "--at", "5", "--crop", "0,0,8,8", "--crop", "0,0,9,9"}, "--crop is given twice"},
      {{"--chapters", "--chapters"}, "--chapters is given twice"},
      {{"--trace", ""}, "--trace '' is an empty file name; name a file, or '-' for standard output"},
      {{"--png", "", "--at", "5"}, "--png '' is an empty file name; name a file, or '-' for standard output"},
      {{"--video", "", "--trace", "t"}, "--video '' is an empty file name; name a file, or '-' for standard output"},
      {{"--frames", ""}, "--frames '' is an empty file name; name a folder"},
      // Numbers out of their ranges.
      {{"--png", "a.png", "--at", "-5"}, "--at" + time_range + "'-5'"},
      {{"--png", "a.png", "--at", "ten"}, "--at" + time_range + "'ten'"},
      {{"--png", "a.png", "--at", "1000000000001"}, "--at" + time_range + "'1000000000001'"},
      {{"--video", "x.y4m", "--from", "-5"}, "--from" + time_range + "'-5'"},
      {{"--video", "x.y4m", "--to", "99999999999999"}, "--to" + time_range + "'99999999999999'"},
      {{"--png", "a.png", "--at", "5", "--scale", "0"}, "--scale takes a whole number from 1 to 16, not '0'"},
      {{"--video", "x.y4m", "--scale", "17"}, "--scale takes a whole number from 1 to 16, not '17'"},
      {{"--video", "x.y4m", "--scale", "1.5"}, "--scale takes a whole number from 1 to 16, not '1.5'"},
      {{"--video", "x.y4m", "--fps", "0"}, "--fps takes a whole number from 1 to 1000, not '0'"},
      {{"--video", "x.y4m", "--fps", "1001"}, "--fps takes a whole number from 1 to 1000, not '1001'"},
      // Shapes of the still.
      {{"--png", "a.png", "--at", "5", "--crop", "0,0,641,10"}, crop + "'0,0,641,10'"},
      {{"--png", "a.png", "--at", "5", "--crop", "0,0,10"}, crop + "'0,0,10'"},
      {{"--png", "a.png", "--at", "5", "--size", "0x10"}, "--size takes WxH, from 1x1 to 640x480, not '0x10'"},
      {{"--png", "a.png", "--at", "5", "--crop", "0,0,64,64", "--size", "65x64"},
       "--size 65x64 is larger than the picture it shrinks, 64x64"},
      {{"--png", "a.png", "--at", "5", "--size", "32x32", "--scale", "2"},
       "--size shrinks the still and --scale enlarges it: give one of them"},
      {{"--trace", "t", "--crop", "0,0,10,10"}, "--crop and --size shape the --png still"},
      {{"--trace", "t", "--size", "10x10"}, "--crop and --size shape the --png still"},
      // Options that do not go together.
      {{}, "nothing to write: give --video FILE, --frames DIR, --png FILE --at MS, --trace FILE or --chapters"},
      {{"--from", "5"}, "nothing to write: give --video FILE, --frames DIR, --png FILE --at MS, --trace FILE or --chapters"},
      {{"--png", "a.png"}, "--png and --at go together"},
      {{"--at", "10"}, "--png and --at go together"},
      {{"--after-call", "10"}, "--after-call goes with --png"},
      {{"--png", "a.png", "--at", "5", "--after-call", "10"},
       "--at and --after-call each choose the --png still: give one of them"},
      {{"--png", "a.png", "--after-call", "-1"}, "--after-call takes a whole number from 0 to 1000000000000, not '-1'"},
      {{"--png", "a.png", "--after-call", "x"}, "--after-call takes a whole number from 0 to 1000000000000, not 'x'"},
      {{"--png", "a.png", "--after-call", "5", "--from", "10"},
       "--from and --to cut --video, --frames, --trace and --chapters; --png takes --at"},
      {{"--sources"}, "--sources goes with --trace"},
      {{"--png", "a.png", "--at", "5", "--sources"}, "--sources goes with --trace"},
      {{"--video", "x.avi"},
       "--video takes a file ending in .y4m, .mp4, .webm, .mkv or .gif (or '-' for .y4m on standard output), not "
       "'x.avi'"},
      {{"--video", "x.gif", "--fps", "60"}, gif + "60" + gif_rates},
      {{"--video", "x.gif", "--fps", "100"}, gif + "100" + gif_rates},
      {{"--png", "x.png", "--at", "5", "--fps", "30"}, "--fps goes with --video"},
      {{"--chapters", "--fps", "30"}, "--fps goes with --video"},
      {{"--png", "x.png", "--at", "5", "--from", "5"},
       "--from and --to cut --video, --frames, --trace and --chapters; --png takes --at"},
      {{"--chapters", "--from", "3000", "--to", "1000"}, "--to 1000 must come after --from 3000"},
      {{"--video", "x.y4m", "--from", "3000", "--to", "1000"}, "--to 1000 must come after --from 3000"},
      {{"--video", "x.y4m", "--from", "1000", "--to", "1000"}, "--to 1000 must come after --from 1000"},
      {{"--video", "x.y4m", "--to", "0"}, "--to 0 must come after --from 0"},
      {{"--video", "-", "--trace", "-"}, "only one output can go to standard output"},
      {{"--png", "-", "--at", "5", "--trace", "-"}, "only one output can go to standard output"},
      {{"--chapters", "--trace", "-"}, "only one output can go to standard output"},
      {{"--video", "-", "--chapters"}, "only one output can go to standard output"},
      {{"--png", "-", "--at", "5", "--chapters"}, "only one output can go to standard output"},
      {{"--frames", "-"}, "--frames takes a folder, not standard output"},
  };
  for (const Case& c : cases) {
    const ParseResult result = tools::parse(c.args);
    // Null when parse accepted the line or answered it with a text. The pointer reaches into
    // result, which has to stay alive while it is used.
    const auto* error = std::get_if<tools::UsageError>(&result);
    ASSERT_NE(error, nullptr) << shown(c.args) << " is refused";
    // Compared in full, so a change of wording in parse has to be made in this table too.
    EXPECT_EQ(error->message, c.message) << shown(c.args);
  }
}

// Four requests that parse must accept, each read back field by field. Between them they also fix
// what holds when an option is absent: scale 1, 60 frames a second for .mp4 and 50 for .gif, and
// chapters and sources off.
TEST(RenderOptions, ReadsWhatEachOptionAsks) {
  // The size is checked against the crop, not the screen: 32x16 passes because it fits inside
  // 64x64.
  const ParseResult still = tools::parse(std::vector<std::string>{"--png", "icon.png", "--at", "4000", "--crop",
                                                                  "451,196,64,64", "--size", "32x16"});
  ASSERT_TRUE(std::holds_alternative<Options>(still));
  const Options& s = std::get<Options>(still);
  EXPECT_EQ(s.png, "icon.png");
  EXPECT_EQ(s.at_ms, 4000);
  // Fatal, since the next two lines read through both optionals.
  ASSERT_TRUE(s.crop && s.size);
  EXPECT_EQ((std::vector{s.crop->x, s.crop->y, s.crop->width, s.crop->height}), (std::vector{451, 196, 64, 64}));
  EXPECT_EQ((std::vector{s.size->width, s.size->height}), (std::vector{32, 16}));
  // A still is one moment, and without --from or --to nothing is clipped.
  EXPECT_FALSE(s.spans_time());
  EXPECT_FALSE(s.clipped);
  EXPECT_EQ(s.scale, 1);

  // The ending is matched whatever its case: .GIF selects the same format as .gif. A video and a
  // folder of frames may be asked for together, under one clip and one scale.
  const ParseResult clip = tools::parse(std::vector<std::string>{"--video", "clip.GIF", "--from", "1500", "--to",
                                                                 "4000", "--frames", "screens", "--scale", "3"});
  ASSERT_TRUE(std::holds_alternative<Options>(clip));
  const Options& c = std::get<Options>(clip);
  EXPECT_EQ(c.format, tools::VideoFormat::gif);
  // With no --fps the rate comes from the format. 50 makes each frame 2 hundredths of a second,
  // while the 60 that .mp4 gets below would be refused for a .gif.
  EXPECT_EQ(c.frames_per_second(), 50) << "a .gif's own default";
  EXPECT_EQ(c.from_ms, 1500);
  EXPECT_EQ(c.to_ms, 4000);
  EXPECT_TRUE(c.clipped);
  EXPECT_TRUE(c.spans_time());
  EXPECT_EQ(c.frames, "screens");
  EXPECT_EQ(c.scale, 3);

  // Standard output has no file ending to choose a format by, so '-' means y4m.
  const ParseResult video = tools::parse(std::vector<std::string>{"--video", "-", "--fps", "24"});
  ASSERT_TRUE(std::holds_alternative<Options>(video));
  EXPECT_EQ(std::get<Options>(video).format, tools::VideoFormat::y4m);
  EXPECT_EQ(std::get<Options>(video).frames_per_second(), 24);
  // std::get throws when parse refused the line, which fails the test. The temporary result lives
  // to the end of the statement, long enough for the call on it.
  EXPECT_EQ(std::get<Options>(tools::parse(std::vector<std::string>{"--video", "a.mp4"})).frames_per_second(), 60);
  EXPECT_FALSE(std::get<Options>(video).chapters);

  // --after-call chooses the still in place of --at, so --png is complete without a time.
  // --sources is accepted because --trace is there, though another output stands beside it.
  const ParseResult explained = tools::parse(
      std::vector<std::string>{"--trace", "t", "--sources", "--png", "call.png", "--after-call", "1200"});
  ASSERT_TRUE(std::holds_alternative<Options>(explained));
  const Options& e = std::get<Options>(explained);
  EXPECT_TRUE(e.sources);
  EXPECT_EQ(e.after_call, 1200);
  // The time stays unset rather than being filled in from the call number.
  EXPECT_FALSE(e.at_ms);
  EXPECT_FALSE(std::get<Options>(tools::parse(std::vector<std::string>{"--trace", "t"})).sources);
}

// --chapters is an output of its own, alone, cut by --from and --to, or beside any
// output that does not write to standard output; only it leaves the show unplayed.
TEST(RenderOptions, ChaptersGoWithAnyOutputOffStandardOutput) {
  // from_ms is the expected start of the clip, 0 when --from is not given.
  struct Case {
    std::vector<std::string> args;
    std::int64_t from_ms;
    bool plays_show;
  };
  // The --at 5 of the last row picks the still and does not move the clip, so from_ms stays 0
  // there. --fps is accepted in the third row only because --video is present; with --chapters
  // alone it is refused.
  const Case cases[] = {
      {{"--chapters"}, 0, false},
      {{"--from", "9000", "--chapters", "--to", "12000"}, 9000, false},
      {{"--chapters", "--video", "clip.mkv", "--fps", "24", "--from", "5"}, 5, true},
      {{"--trace", "t", "--chapters"}, 0, true},
      {{"--png", "p.png", "--at", "5", "--chapters"}, 0, true},
  };
  for (const Case& c : cases) {
    const ParseResult result = tools::parse(c.args);
    // Fetched only for the failure text. It is null when the line was accepted, hence the test
    // before message is read.
    const auto* error = std::get_if<tools::UsageError>(&result);
    ASSERT_TRUE(std::holds_alternative<Options>(result)) << shown(c.args) << ": " << (error ? error->message : "");
    const Options& o = std::get<Options>(result);
    EXPECT_TRUE(o.chapters) << shown(c.args);
    // Holds even beside a still, which --from and --to do not cut by itself: the chapters are
    // enough to make a clip meaningful.
    EXPECT_TRUE(o.cut_by_clip()) << shown(c.args);
    EXPECT_EQ(o.from_ms, c.from_ms) << shown(c.args);
    // False only in the rows where --chapters is the sole output.
    EXPECT_EQ(o.plays_show(), c.plays_show) << shown(c.args);
  }
}

// --help and --version answer at once, whatever comes after them.
TEST(RenderOptions, HelpAndVersionAreAnswers) {
  // The whole answer is one line, its newline included.
  const std::string version = std::string("orbiflux-render ") + orbiflux::version + "\n";
  // Arguments are read from left to right and the first answer ends the reading, so --version
  // --help gives the version. The checks of combinations come later still: --png a.png --help is
  // answered although --png lacks its --at. A fault placed before --help wins instead, as the
  // table of faults shows for --bogus --help.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, tools::usage_text()},
      {{"-h"}, tools::usage_text()},
      {{"--help", "--bogus"}, tools::usage_text()},
      {{"--png", "a.png", "--help"}, tools::usage_text()},
      {{"--help", "--"}, tools::usage_text()},
      {{"--help", "--fro"}, tools::usage_text()},
      {{"--version"}, version},
      {{"--version", "--help"}, version},
  };
  for (const auto& [args, text] : cases) {
    const ParseResult result = tools::parse(args);
    // Checked first because std::get throws on any other kind of result.
    ASSERT_TRUE(std::holds_alternative<tools::InfoText>(result)) << shown(args);
    EXPECT_EQ(std::get<tools::InfoText>(result).text, text) << shown(args);
  }
}

// The options the usage text describes (each at the start of its line) are exactly those
// parse takes, and every example it gives is a request parse accepts.
TEST(RenderOptions, HelpListsEveryOption) {
  // Option names found in the usage text. Being a set, it ignores an option described twice.
  std::set<std::string> described;
  std::vector<std::vector<std::string>> examples;
  std::istringstream usage(tools::usage_text());
  for (std::string line; std::getline(usage, line);) {
    // rfind with position 0 tests only the start of the line. The name runs from column 2 to the
    // next space: in "  --at MS" that space is at 6, so substr(2, 4) gives "--at". With no space
    // after the name, the count is huge and substr stops at the end of the line.
    if (line.rfind("  --", 0) == 0) described.insert(line.substr(2, line.find(' ', 2) - 2));
    if (line.rfind("  orbiflux-render ", 0) == 0) {
      // Takes what follows the program's name, up to a pipe if the line has one, since the rest
      // belongs to another program. Without a pipe, find gives npos and substr runs to the end of
      // the line. The words are split at white space alone, with no shell quoting, so an example
      // holding a quoted space or a redirection would reach parse in the wrong pieces.
      std::istringstream words(line.substr(line.find(' ', 2), line.find('|') - line.find(' ', 2)));
      // The new list must exist before the loop appends to back().
      examples.emplace_back();
      for (std::string word; words >> word;) examples.back().push_back(word);
    }
  }
  std::set<std::string> taken;
  // Gives each option to parse as the only argument. The table's own fields choose the expected
  // result, so an option added there is tested without a change here, unless it is a switch that
  // cannot stand alone.
  for (const tools::OptionName& option : tools::option_names()) {
    taken.insert(std::string(option.name));
    for (const std::string_view name : {option.name, option.short_name}) {
      // An option without a short form has an empty short_name.
      if (name.empty()) continue;
      const ParseResult alone = tools::parse(std::vector<std::string>{std::string(name)});
      if (option.takes_value) {
        ASSERT_TRUE(std::holds_alternative<tools::UsageError>(alone)) << name;
        // The message repeats the spelling that was given, so a short name is named by its short
        // form.
        EXPECT_EQ(std::get<tools::UsageError>(alone).message, std::string(name) + " needs a value");
      } else if (option.id == tools::OptionId::help || option.id == tools::OptionId::version) {
        EXPECT_TRUE(std::holds_alternative<tools::InfoText>(alone)) << name;
      } else if (option.id == tools::OptionId::sources) {
        // A switch that shapes another output names it.
        ASSERT_TRUE(std::holds_alternative<tools::UsageError>(alone)) << name;
        EXPECT_EQ(std::get<tools::UsageError>(alone).message, "--sources goes with --trace");
      } else {
        // Every other switch must be a complete request by itself. A new one that only shapes
        // another output needs a branch of its own above, as sources has.
        EXPECT_TRUE(std::holds_alternative<Options>(alone)) << name << " is a request of its own";
      }
    }
  }
  // Equality catches both slips: an option that the help leaves out, and one that it describes but
  // the table lacks. Only long names are compared.
  EXPECT_EQ(described, taken);
  // Without this, a change to the layout of the usage text could leave no examples found, and the
  // loop below would pass without testing anything.
  ASSERT_FALSE(examples.empty());
  for (const std::vector<std::string>& example : examples) {
    const ParseResult result = tools::parse(example);
    const auto* error = std::get_if<tools::UsageError>(&result);
    // An example must be a request to write something; one that shows --help or --version would
    // fail here, because its result is an InfoText.
    EXPECT_TRUE(std::holds_alternative<Options>(result)) << shown(example) << ": " << (error ? error->message : "");
  }
}

}  // namespace
