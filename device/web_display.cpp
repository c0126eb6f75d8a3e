// The show in a web browser, built with emscripten: the canvas goes on view through a 2D
// <canvas> context, and waits sleep with Asyncify (the browser's event loop runs while
// the show waits). The page is the console as well (console_web.cpp).
#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "change_tracker.h"
#include "display.h"
#include "graphics.h"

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

// Tells the page how a wait went: its length, when it was due and when it ended.
EM_JS(void, web_waited, (int ms, double deadline_ms, double end_ms), {
  globalThis.orbifluxPage.waited(ms, deadline_ms, end_ms);
});

namespace device {
namespace {

// A wait that begins this much later than the previous one ended on its schedule starts
// the schedule afresh (see delay).
constexpr double kLateResetMs = 100.0;

class WebDisplay final : public Display {
 public:
  GraphResult open() override;
  bool delay(const Canvas& canvas, int ms) override;
  void close() override;

 private:
  void upload(const Canvas& canvas);

  std::array<std::uint32_t, 16> rgba_{};
  std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(Canvas::width * Canvas::height);  // as on the page
  ChangeTracker changes_;     // since the canvas was last put on the page
  double deadline_ms_ = 0.0;  // when the last wait ended, on the page's clock
};

GraphResult WebDisplay::open() {
  if (web_open(Canvas::width, Canvas::height) == 0) return GraphResult::not_detected;
  deadline_ms_ = emscripten_get_now();  // show time begins with the black screen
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
// afresh from now instead of rushing through the frames it missed.
bool WebDisplay::delay(const Canvas& canvas, int ms) {
  const double start_ms = emscripten_get_now();
  if (start_ms - deadline_ms_ > kLateResetMs) deadline_ms_ = start_ms;
  deadline_ms_ += ms;
  upload(canvas);
  // Asyncify unwinds the show to the browser's event loop, which renders what was put
  // on the canvas, and the show resumes here when the timer fires. A wait that is due
  // already still lets the browser run once, so that its picture can be on view.
  bool yielded = false;
  for (;;) {
    const double now_ms = emscripten_get_now();
    const double left_ms = deadline_ms_ - now_ms;
    if (left_ms <= 0.0 && yielded) {
      web_waited(ms, deadline_ms_, now_ms);
      return true;
    }
    emscripten_sleep(left_ms > 0.0 ? static_cast<unsigned>(std::ceil(left_ms)) : 0U);
    yielded = true;
  }
}

}  // namespace

std::unique_ptr<Display> make_platform_display() { return std::make_unique<WebDisplay>(); }

}  // namespace device
