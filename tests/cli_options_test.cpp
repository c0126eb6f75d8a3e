// The command-line reader both programs share: what it takes as an option, where it
// stops, and that one reading leaves nothing behind for the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/options.h"

namespace {

// Names that share their beginnings, so that getopt_long would take an abbreviation of
// either: --from and --frames, --to and --top.
constexpr cli::OptionSpec kTable[] = {
    {"--from", "", true}, {"--frames", "", true}, {"--to", "", true},
    {"--top", "", false}, {"--help", "-h", false},
};

// A reading as one line: each option given, then the fault and its argument.
std::string shown(const cli::Reading& r) {
  std::string line;
  for (const cli::Given& g : r.given) {
    const cli::OptionSpec& spec = kTable[g.option];
    line.append(spec.name);
    if (g.spelt != spec.name) line.append("(").append(g.spelt).append(")");
    if (spec.takes_value) line.append("=").append(g.value);
    line.append(" ");
  }
  switch (r.fault) {
    case cli::Fault::none:
      return line.append("ok");
    case cli::Fault::operand:
      return line.append("operand '").append(r.at).append("'");
    default:
      return line.append(r.fault_line());
  }
}

std::string read(const std::vector<std::string_view>& args) { return shown(cli::read(args, kTable)); }

TEST(CliOptions, TakesOnlyTheTablesOwnSpellings) {
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{}, "ok"},
      {{"--from", "10", "--top", "-h"}, "--from=10 --top --help(-h) ok"},
      // A value is the next argument, whatever it looks like.
      {{"--from", "--top"}, "--from=--top ok"},
      {{"--to", "-5", "--frames", ""}, "--to=-5 --frames= ok"},
      {{"--from", "--"}, "--from=-- ok"},
      // Abbreviations, unique or not, are unknown options.
      {{"--fro", "10"}, "unknown option '--fro'"},
      {{"--fr", "10"}, "unknown option '--fr'"},
      {{"--t"}, "unknown option '--t'"},
      {{"--hel"}, "unknown option '--hel'"},
      {{"--top", "--fro"}, "--top unknown option '--fro'"},
      // So are a value after '=', short options run together and an unknown letter.
      {{"--from=10"}, "unknown option '--from=10'"},
      {{"--top=1"}, "unknown option '--top=1'"},
      {{"--from="}, "unknown option '--from='"},
      {{"-hh"}, "unknown option '-hh'"},
      {{"-x"}, "unknown option '-x'"},
      {{"---from", "1"}, "unknown option '---from'"},
      {{"--From", "1"}, "unknown option '--From'"},
      // "--" ends nothing: it is an option nobody has.
      {{"--"}, "unknown option '--'"},
      {{"--top", "--", "--help"}, "--top unknown option '--'"},
      // What is not an option, in its place: nothing after it is read.
      {{"file", "--help"}, "operand 'file'"},
      {{"--top", "-"}, "--top operand '-'"},
      {{""}, "operand ''"},
      // A value missing, and an option again (by either spelling).
      {{"--top", "--from"}, "--top --from needs a value"},
      {{"--fro"}, "unknown option '--fro'"},
      {{"--to", "1", "--to", "2"}, "--to=1 --to is given twice"},
      {{"--help", "-h"}, "--help -h is given twice"},
  };
  for (const auto& [args, expected] : cases) {
    std::string line;
    for (const std::string_view a : args) line.append(" '").append(a).append("'");
    EXPECT_EQ(read(args), expected) << line;
  }
}

// getopt_long keeps its place between calls, and a reading may stop anywhere: halfway
// through "-hh", or on a value it has not yet taken. Each reading starts from the first
// argument all the same, in any order, and readings on several threads do not mix.
TEST(CliOptions, EachReadingStartsAfresh) {
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> lines = {
      {{"-hh"}, "unknown option '-hh'"},
      {{"-h"}, "--help(-h) ok"},
      {{"--from", "1", "--top", "x", "--to", "2"}, "--from=1 --top operand 'x'"},
      {{"--to", "2"}, "--to=2 ok"},
      {{"--from"}, "--from needs a value"},
      {{"--top"}, "--top ok"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [args, expected] : lines) EXPECT_EQ(read(args), expected);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) EXPECT_EQ(read(it->first), it->second);
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const auto& [args, expected] = lines[(t + static_cast<std::size_t>(i)) % lines.size()];
        if (read(args) != expected) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(CliOptions, WholeNumbersWithinTheirRange) {
  struct Case {
    std::string_view text;
    std::int64_t lo, hi;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0, 10, 0},         {"10", 0, 10, 10},     {"11", 0, 10, std::nullopt},
      {"-1", 0, 10, std::nullopt}, {"-3", -5, 5, -3},  {"", 0, 10, std::nullopt},
      {"2x", 0, 10, std::nullopt}, {" 2", 0, 10, std::nullopt}, {"+2", 0, 10, std::nullopt},
      {"1.5", 0, 10, std::nullopt}, {"0x10", 0, 100, std::nullopt},
      {"9223372036854775807", 0, INT64_MAX, INT64_MAX}, {"9223372036854775808", 0, INT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::whole_number(c.text, c.lo, c.hi), c.value) << "'" << c.text << "'";
}

}  // namespace
