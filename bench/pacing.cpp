// pacing: how well the window keeps the show's time, measured for real.
//
// Starts its own virtual X server and measures, in the show's window there and then
// with SDL's offscreen driver:
//   - how long a present takes: delay(0) after a small and after a whole-screen change;
//   - the overshoot of delay(ms) for the show's wait lengths (median, p99, max);
//   - the whole show: its wall time over the sum of the waits it made, and its CPU time
//     over its wall time (the X server's too, under Xvfb);
// and, for the window, the time from a close request to the end of the show's process,
// and what F11 (a fullscreen request, which nothing answers on a bare X server) costs the
// waits it falls in and a close that follows it.
//
//   pacing [--calls N]    N waits of each length (default 200)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tool_controls.h"
#include "display.h"
#include "graphics.h"
#include "child_process.h"
#include "orbiflux.h"
#include "x_harness.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr const char* kShow = ORBIFLUX_SHOW;
constexpr int kWaitLengths[] = {10, 13, 18, 30, 500};
constexpr int kPresents = 300;
constexpr int kCloseTrials = 20;
constexpr int kFullscreenWaits = 300;  // delay(10) calls
constexpr std::chrono::milliseconds kPressEvery{100};
constexpr int kCloseAfterF11Trials = 10;

// The platform's display, counting the waits made through it.
class CountingDisplay final : public device::Display {
 public:
  explicit CountingDisplay(std::unique_ptr<device::Display> inner) : inner_(std::move(inner)) {}
  GraphResult open() override { return inner_->open(); }
  bool delay(const device::Canvas& canvas, int ms) override {
    waited_ms += ms;
    ++delays;
    const Clock::time_point t = Clock::now();
    const bool open = inner_->delay(canvas, ms);
    in_waits_ms += Ms(Clock::now() - t).count();
    return open;
  }
  void close() override { inner_->close(); }

  std::int64_t waited_ms = 0;  // asked for
  std::int64_t delays = 0;
  double in_waits_ms = 0;      // spent in them

 private:
  std::unique_ptr<device::Display> inner_;
};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long voluntary_switches() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_nvcsw;
}

// CPU time of another process so far, from /proc (clock-tick resolution).
double process_cpu_seconds(long pid) {
  if (pid <= 0) return 0.0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = all.rfind(')');
  if (paren == std::string::npos) return 0.0;
  std::istringstream fields(all.substr(paren + 2));
  std::string f;
  double utime = 0;
  double stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stod(f);
    if (i == 15) stime = std::stod(f);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Spread {
  double median, p99, max;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(q * v.size())) - 1)]; };
  return {v[v.size() / 2], at(0.99), v.back()};
}

void print_spread(const char* what, const std::vector<double>& ms, const std::string& note = "") {
  const Spread s = spread(ms);
  std::printf("  %-36s median %6.3f ms  p99 %6.3f ms  max %6.3f ms  (%zu calls)%s\n", what, s.median, s.p99, s.max,
              ms.size(), note.c_str());
  std::fflush(stdout);
}

// A frame of the zooming square: four lines drawn, a wait, the same lines erased.
void square(int i, int colour) {
  const int r = 40 + i % 150;
  setcolor(colour);
  line(320 - r, 240 - r, 320 + r, 240 - r);
  line(320 + r, 240 - r, 320 + r, 240 + r);
  line(320 + r, 240 + r, 320 - r, 240 + r);
  line(320 - r, 240 + r, 320 - r, 240 - r);
}

// Runs in a child process whose environment picks the video driver.
int measure(int calls, bool overshoot, long xserver_pid) {
  auto counting = std::make_unique<CountingDisplay>(device::make_platform_display());
  CountingDisplay* display = counting.get();
  device::install_display(std::move(counting));
  initgraph();  // the show's own start-up: reports and ends the program if it fails

  // The whole show, as main plays it.
  const double cpu0 = cpu_seconds();
  const double xcpu0 = process_cpu_seconds(xserver_pid);
  const long switches0 = voluntary_switches();
  const Clock::time_point t0 = Clock::now();
  esitys();
  const double wall_ms = Ms(Clock::now() - t0).count();
  const double cpu_ms = (cpu_seconds() - cpu0) * 1000.0;
  const double xcpu_ms = (process_cpu_seconds(xserver_pid) - xcpu0) * 1000.0;
  const long switches = voluntary_switches() - switches0;
  const auto waited = static_cast<double>(display->waited_ms);
  const auto n = static_cast<double>(display->delays);
  std::printf("  whole show: %" PRId64 " waits, %" PRId64 " ms in all\n", display->delays, display->waited_ms);
  std::printf("    wall / waits        %.4f   wall %.1f ms: in the waits %.1f ms (%.3f ms a wait over),\n"
              "                                 between them (the show's drawing) %.1f ms\n",
              wall_ms / waited, wall_ms, display->in_waits_ms, (display->in_waits_ms - waited) / n,
              wall_ms - display->in_waits_ms);
  std::printf("    CPU / wall          %.4f   %.1f ms, %.0f us a wait\n", cpu_ms / wall_ms, cpu_ms, cpu_ms * 1000.0 / n);
  if (xserver_pid > 0) std::printf("    X server CPU / wall %.4f   %.0f ms\n", xcpu_ms / wall_ms, xcpu_ms);
  std::printf("    sleeps a wait       %.2f     (voluntary context switches)\n", static_cast<double>(switches) / n);
  std::fflush(stdout);

  // Presenting: delay(0) returns once the picture is handed over.
  std::vector<double> small;
  std::vector<double> whole;
  setlinestyle(0, 0, 3);
  setfillstyle(1, 3);
  bar(0, 0, 639, 479);
  for (int i = 0; i < kPresents; ++i) {
    square(i, 5);
    Clock::time_point t = Clock::now();
    delay(0);
    small.push_back(Ms(Clock::now() - t).count());
    square(i, 3);
  }
  for (int i = 0; i < kPresents; ++i) {
    setfillstyle(1, i % 2 == 0 ? 15 : 3);
    bar(0, 0, 639, 479);
    Clock::time_point t = Clock::now();
    delay(0);
    whole.push_back(Ms(Clock::now() - t).count());
  }
  print_spread("present after a few lines", small);
  print_spread("present after a whole-screen change", whole);

  if (overshoot) {
    setfillstyle(1, 3);
    bar(0, 0, 639, 479);
    for (const int ms : kWaitLengths) {
      std::vector<double> over;
      const double cpu_start = cpu_seconds();
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < calls; ++i) {
        square(i, 5);
        const Clock::time_point t = Clock::now();
        delay(ms);
        over.push_back(Ms(Clock::now() - t).count() - ms);
        square(i, 3);
      }
      const double cpu_per_wall = (cpu_seconds() - cpu_start) * 1000.0 / Ms(Clock::now() - start).count();
      char note[40];
      std::snprintf(note, sizeof note, "  CPU/wall %.4f", cpu_per_wall);
      const std::string what = "overshoot of delay(" + std::to_string(ms) + ")";
      print_spread(what.c_str(), over, note);
    }
  }
  closegraph();
  return 0;
}

// Runs in a child: kFullscreenWaits waits of 10 ms after one that says "ready", then one
// line: the wall time, the sum of the waits, and the overshoot's median, p99 and max, in ms.
int measure_fullscreen_waits() {
  initgraph();
  delay(1);
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<double> over;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kFullscreenWaits; ++i) {
    square(i, 5);
    const Clock::time_point t = Clock::now();
    delay(10);
    over.push_back(Ms(Clock::now() - t).count() - 10);
    square(i, 3);
  }
  const double wall_ms = Ms(Clock::now() - start).count();
  const Spread s = spread(over);
  std::printf("%.3f %d %.3f %.3f %.3f\n", wall_ms, 10 * kFullscreenWaits, s.median, s.p99, s.max);
  std::fflush(stdout);
  closegraph();
  return 0;
}

std::string self_path() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string("pacing");
}

// A program in the given environment, its standard output read here and its standard
// error passed through.
testing_support::Launch program(std::vector<std::string> argv, testing_support::Env env) {
  testing_support::Launch launch;
  launch.argv = std::move(argv);
  launch.env = std::move(env);
  launch.err = testing_support::Err::inherited;
  return launch;
}

// Plays one measuring child to its end, passing its report through.
void run_measure(const std::string& title, const testing_support::Env& env, int calls, bool overshoot,
                 long xserver_pid) {
  std::printf("\n%s\n", title.c_str());
  std::fflush(stdout);
  std::vector<std::string> argv{self_path(), "--measure", "--calls", std::to_string(calls), "--xserver-pid",
                                std::to_string(xserver_pid)};
  if (!overshoot) argv.emplace_back("--no-overshoot");
  testing_support::Child child(program(argv, env));
  while (const auto line = child.read_line(std::chrono::hours(1))) std::printf("%s\n", line->c_str());
  const testing_support::Result r = child.finish();
  if (!r.exited || r.status != 0) std::printf("  (the measuring run failed: %s)\n", r.describe().c_str());
  std::fflush(stdout);
}

testing_support::Env on_x(const std::string& display) {
  return {{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}};
}

// The show's own process, closed by a window manager's request at a random moment.
void close_trials() {
  std::printf("\nclosing the window: WM_DELETE_WINDOW at a random moment of the show, %d times\n", kCloseTrials);
  testing_support::Xvfb x(1024, 768);
  xharness::XClient client(x.display());
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> moment_ms(100, 2500);
  std::vector<double> latency;
  int wrong = 0;
  for (int i = 0; i < kCloseTrials; ++i) {
    testing_support::Child show(program({kShow}, on_x(x.display())));
    const unsigned long window = client.find_window("Orbiflux", std::chrono::seconds(30));
    if (window == 0) {
      std::printf("  the show's window did not appear\n");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(rng)));
    const Clock::time_point t = Clock::now();
    client.request_close(window);
    const testing_support::Result r = show.finish();
    latency.push_back(Ms(Clock::now() - t).count());
    if (!r.exited || r.status != 130 || !r.out.empty()) ++wrong;
  }
  print_spread("close request to end of process", latency);
  std::printf("  %d of %d ended otherwise than with status 130 and no output\n", wrong, kCloseTrials);
}

// F11 on an X server without a window manager: the waits it falls in, and a close
// request that follows it.
void fullscreen_trials() {
  std::printf("\nF11 without a window manager: %d waits of 10 ms, F11 pressed every %lld ms or never\n",
              kFullscreenWaits, static_cast<long long>(kPressEvery.count()));
  testing_support::Xvfb x(1024, 768);
  xharness::XClient client(x.display());
  double over_without_ms = 0;  // the waits' time over their sum without a press
  for (const bool press : {false, true}) {
    testing_support::Child child(program({self_path(), "--fullscreen-waits"}, on_x(x.display())));
    const unsigned long window =
        child.read_line(std::chrono::seconds(30)) == "ready" ? client.find_window("Orbiflux", std::chrono::seconds(10)) : 0;
    if (window == 0) {
      std::printf("  the measuring window did not appear\n");
      return;
    }
    int presses = 0;
    std::optional<std::string> figures;
    while (!(figures = child.read_line(press ? kPressEvery : std::chrono::milliseconds(60'000)))) {
      if (!child.running()) break;
      client.press_key(window, "F11");
      ++presses;
    }
    child.finish();
    std::istringstream in(figures.value_or(""));
    double wall = 0;
    double sum = 0;
    Spread over{};
    if (!(in >> wall >> sum >> over.median >> over.p99 >> over.max)) {
      std::printf("  the measuring run failed\n");
      return;
    }
    if (!press) over_without_ms = wall - sum;
    std::printf("  %3d presses: wall / waits %.4f, %.2f ms over in all", presses, wall / sum, wall - sum);
    if (presses > 0) std::printf(", %.3f ms a press more than without", (wall - sum - over_without_ms) / presses);
    std::printf("; overshoot median %.3f p99 %.3f max %.3f ms\n", over.median, over.p99, over.max);
    std::fflush(stdout);
  }
  std::vector<double> latency;
  int wrong = 0;
  for (int i = 0; i < kCloseAfterF11Trials; ++i) {
    testing_support::Child show(program({kShow}, on_x(x.display())));
    const unsigned long window = client.find_window("Orbiflux", std::chrono::seconds(30));
    if (window == 0) {
      std::printf("  the show's window did not appear\n");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.press_key(window, "F11");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point t = Clock::now();
    client.request_close(window);
    const testing_support::Result r = show.finish();
    latency.push_back(Ms(Clock::now() - t).count());
    if (!r.exited || r.status != 130 || !r.out.empty()) ++wrong;
  }
  print_spread("close request after one F11", latency);
  std::printf("  %d of %d ended otherwise than with status 130 and no output\n", wrong, kCloseAfterF11Trials);
}

// Reads all of text as a whole number.
template <typename Number>
bool whole_number(std::string_view text, Number& value) {
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && stop == end;
}

int usage() {
  std::fprintf(stderr, "usage: pacing [--calls N] [--only-fullscreen]   (N waits of each length, default 200)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 200;
  bool measuring = false;
  bool measuring_fullscreen = false;
  bool only_fullscreen = false;
  bool overshoot = true;
  long xserver_pid = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--calls" && i + 1 < argc) {
      if (!whole_number(argv[++i], calls)) return usage();
      calls = std::max(1, calls);
    } else if (arg == "--measure") {
      measuring = true;
    } else if (arg == "--fullscreen-waits") {
      measuring_fullscreen = true;
    } else if (arg == "--only-fullscreen") {
      only_fullscreen = true;
    } else if (arg == "--no-overshoot") {
      overshoot = false;
    } else if (arg == "--xserver-pid" && i + 1 < argc) {
      if (!whole_number(argv[++i], xserver_pid)) return usage();
    } else {
      return usage();
    }
  }
  if (measuring) return measure(calls, overshoot, xserver_pid);
  if (measuring_fullscreen) return measure_fullscreen_waits();
  if (only_fullscreen) {
    if (!testing_support::xvfb_installed()) {
      std::fprintf(stderr, "pacing: Xvfb is not installed (Debian: apt-get install xvfb)\n");
      return 1;
    }
    fullscreen_trials();
    return 0;
  }

  std::printf("pacing: %d waits of each length; %u processors\n", calls, std::thread::hardware_concurrency());
  if (!testing_support::xvfb_installed()) {
    std::printf("Xvfb is not installed: the window is not measured (Debian: apt-get install xvfb)\n");
  } else {
    {
      testing_support::Xvfb x(1024, 768);
      run_measure("X11 window under Xvfb, 1024 x 768 screen: the window at scale 1", on_x(x.display()), calls, true,
                  x.pid());
    }
    {
      testing_support::Xvfb x(1400, 1050);
      run_measure("X11 window under Xvfb, 1400 x 1050 screen: the window at scale 2", on_x(x.display()), calls, false,
                  x.pid());
    }
  }
  run_measure("SDL offscreen driver (SDL_VIDEODRIVER=offscreen)",
              {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "offscreen"}}, calls,
              true, 0);
  if (testing_support::xvfb_installed()) {
    close_trials();
    fullscreen_trials();
  }
  return 0;
}
