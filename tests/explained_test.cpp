// The show explained, from outside the render tool: the trace's source column names the
// line of the show's code behind each call, and --after-call draws the canvas right after
// any call. Both are checked against what they can be known by without the tool: the
// show's source text, the waits of the show played here, and what each kind of call can
// change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ORBIFLUX/orbiflux.h"
#include "device/canvas.h"
#include "tests/headless.h"
#include "tests/support/child_process.h"
#include "tests/support/png_reader.h"
#include "tests/support/render_tool.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Result;
using testing_support::run_tool;
using testing_support::TempDir;

const fs::path kRoot = ORBIFLUX_SOURCE_ROOT;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string_view name_of(std::string_view call) { return call.substr(0, call.find(' ')); }

// The show played here, step by step: its trace, and the line each step begins on.
struct Played {
  std::vector<std::string> trace;
  std::vector<std::size_t> step_starts;  // 0-based line numbers
};

// Plays the show; the canvas that each of the waits on `keep` (0-based lines) handed over
// goes into kept.
Played play(const std::set<std::size_t>& keep = {}, std::map<std::size_t, device::Canvas>* kept = nullptr) {
  Played p;
  testing_support::Headless* running = nullptr;
  testing_support::Headless h([&](const device::Canvas& canvas, std::int64_t, int) {
    // The wait's own line is already in the trace when it hands the canvas over.
    const std::size_t line = running->trace().size() - 1;
    if (kept != nullptr && keep.contains(line)) kept->emplace(line, canvas);
  });
  running = &h;
  for (const Vaihe& vaihe : vaiheet) {
    p.step_starts.push_back(h.trace().size());
    vaihe.kutsu();
  }
  p.trace = h.trace();
  return p;
}

// ---- the source column ----

std::vector<std::string> source_file(const std::string& path) {
  static std::map<std::string, std::vector<std::string>> files;
  auto [at, fresh] = files.try_emplace(path);
  if (fresh) {
    std::ifstream in(kRoot / path);
    for (std::string line; std::getline(in, line);) at->second.push_back(line);
  }
  return at->second;
}

// Whether text calls name: the name as a whole word, then '('.
bool calls(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || (std::isalnum(static_cast<unsigned char>(text[at - 1])) == 0 && text[at - 1] != '_');
    const std::string_view after = text.substr(at + name.size());
    if (starts && after.starts_with("(")) return true;
  }
  return false;
}

// The function whose body holds line k (1-based): the nearest line above it that starts
// a definition at the left margin, as the show's code is laid out.
std::string enclosing_function(const std::vector<std::string>& file, std::size_t k) {
  for (std::size_t i = k; i-- > 0;) {
    const std::string& l = file[i];
    if (l.empty() || std::isalpha(static_cast<unsigned char>(l[0])) == 0) continue;
    const std::size_t paren = l.find('(');
    if (paren == std::string::npos) continue;
    std::size_t start = paren;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(l[start - 1])) != 0 || l[start - 1] == '_')) --start;
    return l.substr(start, paren - start);
  }
  return {};
}

// Every line of the trace with --sources is the trace's line, a tab, and where the call
// came from: each PATH:LINE an existing line of the show's code (ORBIFLUX/ or include/,
// relative to the repository) that makes the call it names. A call inside one of the
// show's helpers goes on with '<' and the line that called the helper, which names it;
// a call in any other routine ends there.
TEST(TraceSources, NameTheLineOfTheShowThatMadeEachCall) {
  const std::set<std::string> helpers{"kulmio4", "varjoteksti", "laatikko"};
  const Played ref = play();
  const Result r = run_tool({"--trace", "-", "--sources"});
  ASSERT_EQ(r.shell_status(), 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), ref.trace.size());
  std::map<std::string, std::string> checked;  // each distinct column, with the call it was checked for
  std::set<std::string> helpers_seen;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::size_t tab = lines[n].find('\t');
    ASSERT_NE(tab, std::string::npos) << "line " << n + 1 << ": " << lines[n];
    ASSERT_EQ(lines[n].substr(0, tab), ref.trace[n]) << "the trace's own line, as without --sources";
    const std::string column = lines[n].substr(tab + 1);
    const std::string name(name_of(ref.trace[n]));
    if (!checked.emplace(column, name).second) {
      ASSERT_EQ(checked[column], name) << "one line of code makes one kind of call: " << column;
      continue;
    }
    std::string called = name;  // what the next location's line must call
    std::istringstream places(column);
    std::vector<std::string> chain;
    for (std::string place; std::getline(places, place, '<');) chain.push_back(place);
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const std::string& place = chain[k];
      const std::size_t colon = place.rfind(':');
      ASSERT_NE(colon, std::string::npos) << column;
      const std::string path = place.substr(0, colon);
      const std::size_t line = std::stoul(place.substr(colon + 1));
      ASSERT_TRUE(path.starts_with("ORBIFLUX/") || path.starts_with("include/")) << column;
      ASSERT_TRUE(fs::is_regular_file(kRoot / path)) << column;
      const std::vector<std::string> file = source_file(path);
      ASSERT_GE(line, 1U) << column;
      ASSERT_LE(line, file.size()) << column;
      EXPECT_TRUE(calls(file[line - 1], called)) << column << " does not call " << called << ": " << file[line - 1];
      called = enclosing_function(file, line);
      const bool in_helper = helpers.contains(called);
      if (in_helper) helpers_seen.insert(called);
      EXPECT_EQ(k + 1 < chain.size(), in_helper)
          << column << ": " << place << " is in " << called << ", whose caller is named exactly when it is a helper";
    }
  }
  EXPECT_EQ(helpers_seen, helpers) << "every helper is met in the show";
}

// ---- the canvas after a call ----


device::Canvas after_call(std::size_t n) {
  TempDir dir;
  const std::string png = dir / "after.png";
  const Result r = run_tool({"--png", png, "--after-call", std::to_string(n)});
  EXPECT_EQ(r.shell_status(), 0) << "--after-call " << n << ": " << r.err;
  const std::optional<testing_support::IndexedImage> image = testing_support::read_indexed_png(png);
  const std::optional<device::Canvas> canvas = image ? testing_support::canvas_of(*image) : std::nullopt;
  EXPECT_TRUE(canvas) << "--after-call " << n;
  return canvas.value_or(device::Canvas{});
}

// The drawing settings in force when the call on 0-based line n is made.
struct Settings {
  int pen = 15;
  int fill = 15;
  int thickness = 1;  // an outline reaches half of it past the line
};
Settings settings_before(const std::vector<std::string>& trace, std::size_t n) {
  Settings s;
  for (std::size_t k = 0; k < n; ++k) {
    const testing_support::TraceCall c = testing_support::read_call(trace[k]);
    if (c.name == "setcolor") s.pen = c.args.at(0) & 15;
    if (c.name == "setfillstyle") s.fill = c.args.at(0) == 0 ? 0 : c.args.at(1) & 15;
    if (c.name == "setlinestyle" && (c.args.at(2) == 1 || c.args.at(2) == 3)) s.thickness = c.args.at(2);
  }
  return s;
}

// An axis-aligned box given as corners, clipped to the screen: x0, y0, x1, y1 inclusive.
std::optional<std::array<int, 4>> box_of(const std::vector<int>& xy) {
  std::set<int> xs;
  std::set<int> ys;
  for (std::size_t k = 0; k + 1 < xy.size(); k += 2) {
    xs.insert(xy[k]);
    ys.insert(xy[k + 1]);
  }
  // Four corners on two columns and two rows (or fewer: a line) make a box.
  if (xs.size() > 2 || ys.size() > 2) return std::nullopt;
  return std::array<int, 4>{std::max(*xs.begin(), 0), std::max(*ys.begin(), 0),
                            std::min(*xs.rbegin(), device::Canvas::width - 1),
                            std::min(*ys.rbegin(), device::Canvas::height - 1)};
}

// A table of calls in every chapter: each step's first line, first wait, first fill,
// first line-drawing call and last line. What --after-call N draws is checked by what
// the call could do: after a wait, the canvas that wait handed over in the show played
// here; after a setting, the canvas after the line before; after a fill, the pixels
// changed since the line before are its box's (and its interior all the fill colour) or
// the polygon's colours (its outline as wide as the pen); after a pen's call, every pixel changed is in the pen's colour.
TEST(AfterCall, IsTheCanvasRightAfterThatLineInEveryChapter) {
  const Played ref = play();
  std::vector<std::size_t> picks;  // 0-based lines
  for (std::size_t s = 0; s < ref.step_starts.size(); ++s) {
    const std::size_t begin = ref.step_starts[s];
    const std::size_t end = s + 1 < ref.step_starts.size() ? ref.step_starts[s + 1] : ref.trace.size();
    ASSERT_LT(begin, end) << "step " << vaiheet[s].nimi << " makes calls";
    picks.push_back(begin);
    picks.push_back(end - 1);
    const auto first = [&](std::initializer_list<std::string_view> names) {
      for (std::size_t k = begin; k < end; ++k) {
        if (std::find(names.begin(), names.end(), name_of(ref.trace[k])) != names.end()) {
          picks.push_back(k);
          return;
        }
      }
    };
    first({"delay"});
    first({"bar", "fillpoly"});
    first({"line", "circle", "outtextxy", "rectangle"});
  }
  std::sort(picks.begin(), picks.end());
  picks.erase(std::unique(picks.begin(), picks.end()), picks.end());

  std::map<std::size_t, device::Canvas> waits;
  play(std::set<std::size_t>(picks.begin(), picks.end()), &waits);
  std::set<std::string_view> kinds;
  for (const std::size_t k : picks) {
    const std::string& call = ref.trace[k];
    const std::string_view name = name_of(call);
    kinds.insert(name);
    SCOPED_TRACE("--after-call " + std::to_string(k + 1) + ": " + call);
    const device::Canvas after = after_call(k + 1);
    if (name == "delay") {
      ASSERT_TRUE(waits.contains(k));
      EXPECT_TRUE(after == waits.at(k)) << "the canvas that wait put on view";
      continue;
    }
    // Before the first call, the screen start-up leaves: all black.
    const device::Canvas before = k > 0 ? after_call(k) : device::Canvas{};
    if (name.starts_with("set")) {
      EXPECT_TRUE(after == before) << "a setting draws nothing";
      continue;
    }
    const Settings s = settings_before(ref.trace, k);
    const testing_support::TraceCall c = testing_support::read_call(call);
    std::optional<std::array<int, 4>> box;
    std::set<int> colours{s.pen};
    if (name == "bar") {
      box = box_of({c.args.at(0), c.args.at(1), c.args.at(2), c.args.at(3)});
      colours = {s.fill};
    } else if (name == "fillpoly") {
      box = box_of(std::vector<int>(c.args.begin() + 1, c.args.end()));
      colours.insert(s.fill);
    }
    int changed = 0;
    int wrong = 0;
    for (int y = 0; y < device::Canvas::height; ++y) {
      for (int x = 0; x < device::Canvas::width; ++x) {
        const int v = after.at(x, y);
        const int reach = name == "bar" ? 0 : s.thickness / 2;  // a polygon's outline reaches past its box
        const bool in_box = box && x >= (*box)[0] - reach && x <= (*box)[2] + reach && y >= (*box)[1] - reach &&
                            y <= (*box)[3] + reach;
        const bool inside = box && x > (*box)[0] + reach && x < (*box)[2] - reach && y > (*box)[1] + reach &&
                            y < (*box)[3] - reach;
        if (v != before.at(x, y)) {
          ++changed;
          wrong += colours.contains(v) && (!box || in_box) ? 0 : 1;
        }
        // A box's interior is the fill's colour; a bar is all of it to its edges.
        if (inside || (name == "bar" && in_box)) wrong += v == s.fill ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0) << changed << " pixels changed";
  }
  for (const std::string_view kind : {"delay", "fillpoly", "setcolor", "line", "outtextxy"}) {
    EXPECT_TRUE(kinds.contains(kind)) << "the table stops after a " << kind;
  }
}

// The range of --after-call is the show's trace: outside it, one line naming the range,
// status 2, and nothing written.
TEST(AfterCall, OutsideTheTraceIsRefusedNamingItsRange) {
  const std::string last = std::to_string(play().trace.size());
  TempDir dir;
  for (const std::string& n : {std::string("0"), std::to_string(std::stoull(last) + 1), std::string("1000000")}) {
    const Result r = run_tool({"--png", dir / "a.png", "--after-call", n});
    EXPECT_EQ(r.shell_status(), 2) << n;
    EXPECT_EQ(r.out, "") << n;
    std::string says = "orbiflux-render: --after-call " + n;
    says += " is not a line of the show's trace, which has lines 1 to " + last + "; give one of them\n";
    EXPECT_EQ(r.err, says);
  }
  EXPECT_TRUE(dir.names().empty()) << "nothing is written when a request is refused";
  // The last line itself is in range: the canvas the show ends with.
  const Result end = run_tool({"--png", dir / "end.png", "--after-call", last});
  EXPECT_EQ(end.shell_status(), 0) << end.err;
}

// With a trace too, the still after a call does not cut the trace short.
TEST(AfterCall, LeavesTheTraceWhole) {
  const Result whole = run_tool({"--trace", "-"});
  TempDir dir;
  const Result both = run_tool({"--trace", "-", "--png", dir / "a.png", "--after-call", "100"});
  ASSERT_EQ(both.shell_status(), 0) << both.err;
  EXPECT_EQ(both.out, whole.out);
}

}  // namespace
