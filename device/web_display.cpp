// The show in a web browser, built with emscripten: the canvas goes on view through a 2D
// <canvas> context, and waits sleep with Asyncify (the browser's event loop runs while
// the show waits). The viewer steers the player from the page's control bar and keys;
// the page is the console as well (console_web.cpp).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "device/change_tracker.h"
#include "device/display.h"
#include "device/graphics.h"
#include "device/viewer_display.h"

// The page side. `orbifluxPage` is the page's own object (web/page.js); these calls, and
// the console's key (console_web.cpp), are the whole of what the show needs from it.

// Finds the page's <canvas> and its 2D context: 1, or 0 when the page has none; the
// show then prints why on the page's console.
EM_JS(int, web_open, (int width, int height), {
  const page = globalThis.orbifluxPage;
  let ctx = null;
  try {
    ctx = page.canvas.getContext('2d', {alpha : false});
  } catch (e) {
    ctx = null;
  }
  if (!ctx) {
    page.openFailed();
    return 0;
  }
  const canvas = page.canvas;
  canvas.width = width;
  canvas.height = height;
  ctx.imageSmoothingEnabled = false;
  page.ctx = ctx;
  page.opened();
  return 1;
});

// Puts the box of x, y, w, h pixels of the width x height RGBA picture at rgba on the
// canvas, in its place; the rest of the canvas stays as it is.
EM_JS(void, web_present, (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
  const page = globalThis.orbifluxPage;
  const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  page.ctx.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
});

EM_JS(void, web_close, (), { globalThis.orbifluxPage.closed(); });

// One entry of the table of commands: the page gives the command `name` as `code`.
EM_JS(void, web_command, (int code, const char* name), {
  globalThis.orbifluxPage.command(code, UTF8ToString(name));
});

// A new picture is on the canvas (one for each wait on view).
EM_JS(void, web_shown, (), { globalThis.orbifluxPage.shown(); });

// Tells the page how late a wait ended after its deadline.
EM_JS(void, web_waited, (double late_ms), { globalThis.orbifluxPage.waited(late_ms); });

// Sleeps sleep_ms (for ever when negative) or until the viewer does something on the
// page, and returns what: 0 when the time is up, else the command's place in
// kPageCommands. A command given while nobody was waiting comes at once.
EM_ASYNC_JS(int, web_next_command, (double sleep_ms), {
  return await globalThis.orbifluxPage.nextCommand(sleep_ms);
});

// The number the last seek or after-call command gave: a show time in milliseconds, or
// a call's line in the trace.
EM_JS(double, web_seek_ms, (), { return globalThis.orbifluxPage.seekMs(); });

#if ORBIFLUX_EXPLAIN
// How the frame on view is drawn (the page's "How it is drawn" panel): its calls as the
// trace with sources has them, where each call's pixels begin, every pixel written (8
// bytes each: the place as a 32-bit word, the value before, the value after), the call
// the canvas on view is right after, the wait's show time and length. Copied at once:
// the memory is the program's.
EM_JS(void, web_explain, (double first, const char* lines, int lines_length, const std::uint32_t* starts, int calls,
                          const std::uint8_t* writes, int written, double selected, double start_ms, int ms), {
  globalThis.orbifluxPage.explain({
    first,
    lines : UTF8ToString(lines, lines_length),
    starts : HEAPU32.slice(starts >> 2, (starts >> 2) + calls + 1),
    writes : HEAPU8.slice(writes, writes + written * 8),
    selected,
    startMs : start_ms,
    ms,
  });
});

// Every wait on view of the show, as show time and length, pairs of doubles.
EM_JS(void, web_waits, (const double* waits, int count), {
  globalThis.orbifluxPage.waits(HEAPF64.slice(waits >> 3, (waits >> 3) + 2 * count));
});
#endif

// The player's chapter marks, each before the status that first shows them.
EM_JS(void, web_chapter, (int index, const char* name, int name_length, double start_ms), {
  globalThis.orbifluxPage.chapter(index, UTF8ToString(name, name_length), start_ms);
});

// The player's status, for the control bar.
EM_JS(void, web_status, (double show_ms, double length_ms, int chapter, int speed_log2, int paused, int visible,
                         const char* time_text, const char* speed_text), {
  globalThis.orbifluxPage.status({
    showMs : show_ms,
    lengthMs : length_ms,
    chapter,
    speedLog2 : speed_log2,
    paused : paused !== 0,
    visible : visible !== 0,
    timeText : UTF8ToString(time_text),
    speedText : UTF8ToString(speed_text),
  });
});

namespace device {
namespace {

using std::chrono::milliseconds;
using Kind = Command::Kind;

// The commands the page can give, by the names it knows them by. The page is told this
// table when the screen opens (web_command) and gives a command by its place in it; 0 is
// none. The page has no close: closing its tab ends everything at once. The panel's
// commands are only in a program built for it (ORBIFLUX_EXPLAIN).
struct PageCommand {
  Kind kind;
  const char* name;
};
constexpr std::array kPageCommands{
    PageCommand{Kind::timeout, "none"},
    PageCommand{Kind::activity, "activity"},
    PageCommand{Kind::pause, "pause"},
    PageCommand{Kind::back, "back"},
    PageCommand{Kind::forward, "forward"},
    PageCommand{Kind::previous_wait, "previousWait"},
    PageCommand{Kind::next_wait, "nextWait"},
    PageCommand{Kind::previous_chapter, "previousChapter"},
    PageCommand{Kind::next_chapter, "nextChapter"},
    PageCommand{Kind::start, "start"},
    PageCommand{Kind::slower, "slower"},
    PageCommand{Kind::faster, "faster"},
    PageCommand{Kind::seek, "seek"},
    PageCommand{Kind::end, "end"},
#if ORBIFLUX_EXPLAIN
    PageCommand{Kind::explain_on, "explainOn"},
    PageCommand{Kind::explain_off, "explainOff"},
    PageCommand{Kind::after_call, "afterCall"},
#endif
};

// A wait that begins this much later than the previous one ended on its schedule starts
// the schedule afresh (see delay).
constexpr milliseconds kLateReset{100};

double ms_between(ViewerDisplay::Clock::time_point from, ViewerDisplay::Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

class WebDisplay final : public ViewerDisplay {
 public:
  GraphResult open() override;
  bool delay(const Canvas& canvas, int ms) override;
  void close() override;

  Pacing pacing() const override { return Pacing::on_schedule; }
  void show(const Canvas& canvas) override;
  Command wait(Clock::time_point until) override;
  void set_status(const PlayerStatus& status) override;
#if ORBIFLUX_EXPLAIN
  void explain(const CallFrame& frame) override;
#endif

 private:
  void upload(const Canvas& canvas);

  std::array<std::uint32_t, 16> rgba_{};
  std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(Canvas::width * Canvas::height);  // as on the page
  ChangeTracker changes_;          // since the canvas was last put on the page
  Clock::time_point due_;          // when the last plain wait was due to end
  bool yielded_ = true;            // the browser has run since the last picture was shown
  std::span<const Chapter> sent_;  // the chapters the page has
#if ORBIFLUX_EXPLAIN
  std::span<const WaitMark> waits_sent_;  // the waits the page has
#endif
};

GraphResult WebDisplay::open() {
  if (web_open(Canvas::width, Canvas::height) == 0) return GraphResult::not_detected;
  for (std::size_t i = 0; i < kPageCommands.size(); ++i) web_command(static_cast<int>(i), kPageCommands[i].name);
  due_ = Clock::now();  // show time begins with the black screen
  for (std::size_t i = 0; i < rgba_.size(); ++i) {
    const Rgb c = vga_palette[i];
    // ImageData is bytes R, G, B, A in memory order: little-endian words A B G R.
    rgba_[i] = 0xFF000000U | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | c.r;
  }
  changes_.forget();
  upload(Canvas{});
  return GraphResult::ok;
}

void WebDisplay::close() {
  changes_.forget();
  web_close();
}

// Only what changed is converted, and only the box around it is put on the page.
void WebDisplay::upload(const Canvas& canvas) {
  const std::span<const Span> changed = changes_.update(canvas);
  if (changed.empty()) return;
  for (const Span& s : changed) {
    const std::uint8_t* in = canvas.row(s.y);
    std::uint32_t* out = frame_.data() + static_cast<std::size_t>(s.y) * Canvas::width;
    for (int x = s.x0; x < s.x1; ++x) out[x] = rgba_[in[x] & 15];
  }
  const Box box = bounds(changed);
  web_present(reinterpret_cast<const std::uint8_t*>(frame_.data()), Canvas::width, Canvas::height, box.x0, box.y0,
              box.x1 - box.x0, box.y1 - box.y0);
}

// Each wait ends at an absolute time: the end of the wait before it plus its length. A
// timer that fires late or the drawing between two waits is made up by the next wait,
// so thousands of short waits take exactly as long as their sum. After a stall that no
// wait could make up (the tab was hidden, the machine stopped), the schedule starts
// afresh from now instead of rushing through the frames it missed. The player keeps
// the same schedule (pacing()).
bool WebDisplay::delay(const Canvas& canvas, int ms) {
  const Clock::time_point start = Clock::now();
  if (start - due_ > kLateReset) due_ = start;
  due_ += milliseconds(ms);
  show(canvas);
  // Without the player nothing on the page gives commands; any that came would wait.
  while (wait(due_).kind != Kind::timeout) {
  }
  return true;
}

void WebDisplay::show(const Canvas& canvas) {
  upload(canvas);
  yielded_ = false;
  web_shown();
}

// Asyncify unwinds the show to the browser's event loop, which renders what was put on
// the canvas, and the show resumes here when the timer fires or the viewer does
// something. A wait that is due already still lets the browser run once, so that its
// picture can be on view; a command already given comes at once.
Command WebDisplay::wait(Clock::time_point until) {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= until && yielded_) {
      web_waited(ms_between(until, now));
      return {};
    }
    const double sleep_ms = until == Clock::time_point::max() ? -1.0 : std::ceil(std::max(0.0, ms_between(now, until)));
    const int code = web_next_command(sleep_ms);
    if (code <= 0 || code >= static_cast<int>(kPageCommands.size())) {
      yielded_ = true;
      continue;
    }
    Command command{kPageCommands[static_cast<std::size_t>(code)].kind, 0};
    if (command.kind == Kind::seek || command.kind == Kind::after_call) {
      // Any number the page sends, clamped to what a show time or a call can be (the
      // player clamps it to the show).
      const double n = std::clamp(web_seek_ms(), -1e15, 1e15);
      const std::int64_t number = std::isnan(n) ? 0 : static_cast<std::int64_t>(std::llround(n));
      (command.kind == Kind::seek ? command.seek_ms : command.call) = number;
    }
    return command;
  }
}

// The page draws the bar itself from these; it keeps its own title, so the status's
// title is not sent.
void WebDisplay::set_status(const PlayerStatus& status) {
  if (status.chapters.data() != sent_.data() || status.chapters.size() != sent_.size()) {
    for (std::size_t i = 0; i < status.chapters.size(); ++i) {
      const Chapter& c = status.chapters[i];
      web_chapter(static_cast<int>(i), c.name.data(), static_cast<int>(c.name.size()), static_cast<double>(c.start_ms));
    }
    sent_ = status.chapters;
  }
  web_status(static_cast<double>(status.show_ms), static_cast<double>(status.length_ms), static_cast<int>(status.chapter),
             status.speed_log2, status.paused ? 1 : 0, status.visible ? 1 : 0, status.time_text.c_str(),
             status.speed_text.c_str());
}

#if ORBIFLUX_EXPLAIN
void WebDisplay::explain(const CallFrame& frame) {
  static_assert(sizeof(PixelWrite) == 8 && offsetof(PixelWrite, before) == 4 && offsetof(PixelWrite, after) == 5);
  if (frame.waits.data() != waits_sent_.data() || frame.waits.size() != waits_sent_.size()) {
    std::vector<double> pairs;
    pairs.reserve(2 * frame.waits.size());
    for (const WaitMark& w : frame.waits) {
      pairs.push_back(static_cast<double>(w.start_ms));
      pairs.push_back(w.ms);
    }
    web_waits(pairs.data(), static_cast<int>(frame.waits.size()));
    waits_sent_ = frame.waits;
  }
  web_explain(static_cast<double>(frame.first), frame.lines.data(), static_cast<int>(frame.lines.size()),
              frame.starts.data(), static_cast<int>(frame.starts.size()) - 1,
              reinterpret_cast<const std::uint8_t*>(frame.writes.data()), static_cast<int>(frame.writes.size()),
              static_cast<double>(frame.selected), static_cast<double>(frame.start_ms), frame.ms);
}
#endif

}  // namespace

std::unique_ptr<Display> make_platform_display() { return std::make_unique<WebDisplay>(); }

// The page itself is the display; opening it would take the page over from the show.
DisplayCheck check_display() { return {true, "orbiflux: the show draws on this page's canvas"}; }

}  // namespace device
