// The progress line on a terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "render/progress.h"
#include "tests/support/terminal.h"

namespace {

// The line at moments of runs of every kind, from a wide terminal to one too narrow
// for any wording: the clip counted from --from, past the end of the show, with a --to
// far away; the time reached rounded down, the end and the time left up.
TEST(Progress, LineFitsTheTerminalAndNeverShowsMoreDone) {
  struct Case {
    std::int64_t reached, begin, end;
    double elapsed_s;
    int columns;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 87964, 0.0, 80, "[..............................] 0.0 s of 88.0 s show time, --:-- left"},
      {43982, 0, 87964, 1.5, 80, "[###############...............] 43.9 s of 88.0 s show time, 0:02 left"},
      {87963, 0, 87964, 3.0, 80, "[#############################.] 87.9 s of 88.0 s show time, 0:01 left"},
      {87964, 0, 87964, 3.0, 80, "[##############################] 88.0 s of 88.0 s show time, 0:00 left"},
      {1000, 0, 61000, 2.0, 80, "[..............................] 1.0 s of 61.0 s show time, 2:00 left"},
      {99999, 0, 5000, 9.0, 80, "[##############################] 5.0 s of 5.0 s show time, 0:00 left"},
      // A clip: counted from its start, which the play up to it does not move.
      {200, 1500, 4000, 0.0, 80, "[..............................] 1.5 s of 1.5 to 4.0 s show time, --:-- left"},
      {2750, 1500, 4000, 0.5, 80, "[###############...............] 2.7 s of 1.5 to 4.0 s show time, 0:01 left"},
      // Past the end of the show, the held frames count as well.
      {200000, 80000, 400000, 1.0, 80, "[##########...................] 200.0 s of 80.0 to 400.0 s show time, 0:02 left"},
      // A --to in the far future: hours left, and a bar that makes room.
      {100000, 0, 1'000'000'000'000, 2.0, 80,
       "[........................] 100.0 s of 1000000000.0 s show time, 5555:33:18 left"},
      // Narrow terminals: a shorter wording, then no bar, then the line cut short.
      {43982, 0, 87964, 1.5, 40, "[#####......] 43.9 of 88.0 s, 0:02 left"},
      {43982, 1500, 87964, 1.5, 40, "[#########..........] 43.9 s, 0:02 left"},
      {43982, 0, 87964, 1.5, 30, "43.9 of 88.0 s, 0:02 left"},
      {43982, 0, 87964, 1.5, 20, "43.9 s, 0:02 left"},
      {43982, 0, 87964, 1.5, 10, "43.9 s, 0"},
      {43982, 0, 87964, 1.5, 1, ""},
      {500, 1000, 1000, 1.0, 80, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tools::Progress::line(c.reached, c.begin, c.end, c.elapsed_s, c.columns), c.line)
        << c.reached << " of " << c.begin << " to " << c.end << " at " << c.columns << " columns";
  }
  // At every width and moment: within the width, one line, and a bar no fuller than done.
  for (int columns = 1; columns <= 160; ++columns) {
    for (const std::int64_t reached : {0, 1, 999, 43982, 87963, 87964, 500000}) {
      const std::string line = tools::Progress::line(reached, 0, 87964, 5.0, columns);
      ASSERT_LT(static_cast<int>(line.size()), columns) << columns << ": " << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      if (line.empty() || line[0] != '[') continue;
      const std::size_t cells = line.find(']') - 1;
      const auto filled = static_cast<std::int64_t>(std::count(line.begin(), line.end(), '#'));
      EXPECT_LE(filled * 87964, std::min<std::int64_t>(reached, 87964) * static_cast<std::int64_t>(cells)) << line;
    }
  }
}

// Nothing at all goes to a stream that is not a terminal.
TEST(Progress, SilentOffATerminal) {
  std::FILE* f = std::tmpfile();
  {
    tools::Progress progress(f, 0, 1000);
    progress.update(500);
    progress.clear();
  }
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

// A line drawn on a terminal and erased. Where TERM says the terminal knows escape
// sequences, each line ends by erasing the rest of the row; a dumb one (TERM dumb, empty or
// unset) gets none: a carriage return, the line, and at the end spaces over it.
TEST(Progress, ADumbTerminalGetsNoEscapeSequences) {
  std::optional<std::string> saved;
  if (const char* term = std::getenv("TERM")) saved = term;
  const std::optional<std::string> terms[] = {"xterm-256color", "dumb", "", std::nullopt};
  for (const std::optional<std::string>& term : terms) {
    const std::string what = "TERM " + term.value_or("unset");
    if (term) {
      setenv("TERM", term->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    testing_support::Terminal terminal;
    std::FILE* out = fdopen(dup(terminal.child_side()), "w");
    ASSERT_NE(out, nullptr);
    {
      tools::Progress progress(out, 0, 1000);
      progress.update(500);
      progress.clear();
    }
    std::fclose(out);
    const std::string text = terminal.written();
    const std::string line = "] 0.5 s of 1.0 s show time, --:-- left";
    const std::size_t drawn = text.find(line);
    ASSERT_NE(drawn, std::string::npos) << what << ": " << text;
    if (term && *term != "dumb" && !term->empty()) {
      EXPECT_EQ(text.substr(drawn + line.size()), "\033[K\r\033[K") << what;
    } else {
      EXPECT_EQ(text.find('\033'), std::string::npos) << what << ": " << text;
      // Spaces over the whole line, which follows the first carriage return.
      std::string erased(drawn + line.size() + 1, ' ');
      erased.front() = '\r';
      erased.back() = '\r';
      EXPECT_EQ(text.substr(drawn + line.size()), erased) << what;
    }
  }
  if (saved) {
    setenv("TERM", saved->c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

}  // namespace
