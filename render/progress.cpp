#include "render/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/ioctl.h>
#include <unistd.h>

namespace tools {
namespace {

constexpr int kMaxBarCells = 30;
// Below this a bar says too little to be worth its room, and the line drops it.
constexpr int kMinBarCells = 10;
// Where the terminal does not say its width (a serial line, a pty nobody sized).
constexpr int kUnknownColumns = 80;

// A show time in seconds to a tenth, rounded down or up.
std::string seconds(std::int64_t ms, bool round_up) {
  const std::int64_t tenths = round_up ? (ms + 99) / 100 : ms / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// m:ss, or h:mm:ss from an hour up.
std::string clock_time(long long s) {
  char text[48];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

std::string bar(std::int64_t done, std::int64_t total, int cells) {
  const auto filled = static_cast<std::size_t>(done * cells / total);
  std::string text(1, '[');
  text.append(filled, '#').append(static_cast<std::size_t>(cells) - filled, '.');
  return text + "]";
}

// A terminal that may know no escape sequences, as git judges one: TERM unset, empty or
// "dumb" (an editor's shell buffer, a serial console).
bool dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

}  // namespace

Progress::Progress(std::FILE* out, std::int64_t begin_ms, std::int64_t end_ms)
    : out_(isatty(fileno(out)) != 0 && end_ms > begin_ms ? out : nullptr),
      begin_ms_(begin_ms),
      end_ms_(end_ms),
      dumb_(dumb_terminal()) {}

std::string Progress::line(std::int64_t reached_ms, std::int64_t begin_ms, std::int64_t end_ms, double elapsed_s,
                           int columns) {
  const int room = columns - 1;
  if (end_ms <= begin_ms || room <= 0) return {};
  const std::int64_t total = end_ms - begin_ms;
  const std::int64_t at = std::clamp(reached_ms, begin_ms, end_ms);
  const std::int64_t done = at - begin_ms;
  // The pace needs a little of the run behind it before it says anything useful.
  std::string left = "--:--";
  if (done > 0 && elapsed_s >= 0.3) {
    const double left_s = elapsed_s * static_cast<double>(total - done) / static_cast<double>(done);
    left = clock_time(std::llround(std::ceil(left_s)));
  }
  // Once the end is reached it reads the same as the end.
  const std::string reached = seconds(at, at == end_ms);
  const std::string span = (begin_ms > 0 ? seconds(begin_ms, false) + " to " : std::string()) + seconds(end_ms, true);
  // The fullest wording that fits beside a bar, else without one, else cut.
  const std::string wordings[] = {
      reached + " s of " + span + " s show time, " + left + " left",
      reached + " of " + span + " s, " + left + " left",
      reached + " s, " + left + " left",
  };
  for (const std::string& text : wordings) {
    const int cells = std::min(kMaxBarCells, room - 3 - static_cast<int>(text.size()));
    if (cells >= kMinBarCells) return bar(done, total, cells) + " " + text;
  }
  for (const std::string& text : wordings) {
    if (static_cast<int>(text.size()) <= room) return text;
  }
  return wordings[2].substr(0, static_cast<std::size_t>(room));
}

int Progress::columns() const {
  winsize size{};
  if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kUnknownColumns;
}

void Progress::update(std::int64_t reached_ms) {
  if (out_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  // The pace is that of the stretch itself, not of the quick play up to its start.
  if (reached_ms <= begin_ms_) started_ = now;
  if (now < next_draw_) return;
  next_draw_ = now + std::chrono::milliseconds(100);
  const double elapsed_s = std::chrono::duration<double>(now - started_).count();
  const std::string text = line(reached_ms, begin_ms_, end_ms_, elapsed_s, columns());
  // Erase to the end of the line, so a shorter line leaves nothing of a longer one; a
  // dumb terminal gets spaces over what is left of the last instead.
  if (dumb_) {
    const std::size_t rest = shown_ > text.size() ? shown_ - text.size() : 0;
    std::fprintf(out_, "\r%s%s", text.c_str(), std::string(rest, ' ').c_str());
  } else {
    std::fprintf(out_, "\r%s\033[K", text.c_str());
  }
  std::fflush(out_);
  shown_ = std::max<std::size_t>(text.size(), 1);
}

void Progress::clear() {
  if (out_ == nullptr || shown_ == 0) return;
  if (dumb_) {
    std::fprintf(out_, "\r%s\r", std::string(shown_, ' ').c_str());
  } else {
    std::fputs("\r\033[K", out_);
  }
  std::fflush(out_);
  shown_ = 0;
}

}  // namespace tools
