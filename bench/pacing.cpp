// pacing: how well the window keeps the show's time, and what it costs, measured for real.
//
// Starts its own display servers and measures, in the show's window on each:
//   - the whole show (or its first --show-ms milliseconds): its wall time over the sum of
//     the waits it made, how late those waits ended (median, p99), its CPU time over its
//     wall time, and the display server's over the same wall time;
//   - how long a present takes: delay(0) after a small and after a whole-screen change;
//   - on the first X11 desktop and with SDL's offscreen driver, the overshoot of delay(ms)
//     for each of the show's wait lengths;
// and the time from a close request to the end of the show's process. The desktops:
//   x11-1, x11-2, x11-4   X11 under Xvfb, 1280 x 1024, 1920 x 1080, 3840 x 2160 (the
//                         window at scale 1, 2, 4)
//   wayland-1, wayland-2  Wayland under weston (pixman renderer) nested in Xvfb,
//                         1600 x 1000 and 1920 x 1100 (scale 1, 2); the server's CPU is
//                         weston's, and the Xvfb that holds its output is shown apart
//   offscreen             SDL's offscreen driver
//   idle                  no show: one thread that only waits, 36 ms at a time as the
//                         show's waits are on average, and as they do: a sleep to 0.2 ms
//                         before the end and one to the end. What this machine charges
//                         for the wake-ups alone
//   close                 close requests (WM_DELETE_WINDOW) on X11
//   fullscreen            F11 presses on a bare X server (a fullscreen request that nothing
//                         answers): what they cost the waits they fall in and a close after them
//
//   pacing [--calls N] [--show-ms MS] [--only NAME,...]
//     --calls N     N waits of each length (default 200)
//     --show-ms MS  only the first MS milliseconds of the show (default: all of it)
//     --only NAMES  only these of the desktops above
#include <sys/prctl.h>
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
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/tool_controls.h"
#include "device/display.h"
#include "device/graphics.h"
#include "bench/bench_stats.h"
#include "bench/counting_display.h"
#include "bench/self_path.h"
#include "tests/support/child_process.h"
#include "ORBIFLUX/orbiflux.h"
#include "tests/support/weston.h"
#include "tests/support/x_harness.h"
#include "tests/support/xvfb.h"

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

using bench::CountingDisplay;
using bench::SampleOver;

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
  std::istringstream fields(testing_support::process_stat(static_cast<pid_t>(pid)));
  std::string f;
  double utime = 0;
  double stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stod(f);
    if (i == 15) stime = std::stod(f);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void print_spread(const char* what, const std::vector<double>& ms, const std::string& note = "") {
  const bench::Spread s = bench::spread(ms);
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

// What one measuring child is told: how much to measure, and which display servers' CPU
// time to count beside its own.
struct MeasureSetup {
  int calls = 200;
  bool overshoot = true;      // the delay(ms) series
  std::int64_t show_ms = 0;   // 0: the whole show
  long server_pid = 0;        // the display server (Xvfb, weston)
  long host_pid = 0;          // the X server that holds a nested compositor's output
};

// The line a measuring child ends its report with, for the table at the end: the show's
// CPU / wall, the server's, its host's, wall / waits, and the waits' lateness in ms
// (median, p99).
constexpr std::string_view kSummaryTag = "summary ";

// The idle row: waits of 36 ms, each ending 36 ms after the last one ended (as a delay
// counts from its call), for show_ms (30 s if 0) in a thread of its own. Its timer slack
// is that thread's alone, so the servers started later keep theirs.
std::string measure_idle(std::int64_t show_ms) {
  std::printf("\nidle: one thread that only waits, 36 ms at a time, in two sleeps as the show does\n");
  std::fflush(stdout);
  std::string summary;
  std::thread([&] {
    constexpr auto kWait = std::chrono::milliseconds(36);
    constexpr auto kFinal = std::chrono::microseconds(200);
    const auto sleeps = (show_ms > 0 ? show_ms : 30000) / kWait.count();
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<double> late;
    rusage r0{};
    getrusage(RUSAGE_THREAD, &r0);
    const Clock::time_point t0 = Clock::now();
    Clock::time_point end = t0;
    for (std::int64_t i = 0; i < sleeps; ++i) {
      const Clock::time_point due = end + kWait;
      std::this_thread::sleep_until(due - kFinal);
      std::this_thread::sleep_until(due);
      end = Clock::now();
      late.push_back(Ms(end - due).count());
    }
    rusage r1{};
    getrusage(RUSAGE_THREAD, &r1);
    const auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    const double cpu_ms = (us(r1.ru_utime) - us(r0.ru_utime) + us(r1.ru_stime) - us(r0.ru_stime)) / 1000.0;
    const double wall_ms = Ms(end - t0).count();
    const auto n = static_cast<double>(sleeps);
    const double ratio = wall_ms / (n * static_cast<double>(kWait.count()));
    const bench::Spread s = bench::spread(late);
    std::printf("  %" PRId64 " waits, %.1f ms\n", static_cast<std::int64_t>(sleeps), wall_ms);
    std::printf("    wall / waits        %.4f\n", ratio);
    std::printf("    late in a wait      median %.3f ms  p99 %.3f ms  max %.3f ms\n", s.median, s.p99, s.max);
    std::printf("    CPU / wall          %.4f   %.1f ms, %.0f us a wait\n", cpu_ms / wall_ms, cpu_ms, cpu_ms * 1000.0 / n);
    char figures[96];
    std::snprintf(figures, sizeof figures, "%.4f -1 -1 %.4f %.3f %.3f", cpu_ms / wall_ms, ratio, s.median, s.p99);
    summary = figures;
  }).join();
  std::fflush(stdout);
  return summary;
}

// Runs in a child process whose environment picks the video driver.
int measure(const MeasureSetup& m) {
  auto counting = std::make_unique<CountingDisplay>(device::make_platform_display(), m.show_ms);
  CountingDisplay* display = counting.get();
  device::install_display(std::move(counting));
  initgraph();  // the show's own start-up: reports and ends the program if it fails

  // The show, as main plays it.
  const double cpu0 = cpu_seconds();
  const double server0 = process_cpu_seconds(m.server_pid);
  const double host0 = process_cpu_seconds(m.host_pid);
  const long switches0 = voluntary_switches();
  const Clock::time_point t0 = Clock::now();
  try {
    esitys();
  } catch (const SampleOver&) {
    // The part to measure is over; the rest of the show is not played.
  }
  display->counting = false;
  const double wall_ms = Ms(Clock::now() - t0).count();
  const double cpu_ms = (cpu_seconds() - cpu0) * 1000.0;
  const double server_ms = (process_cpu_seconds(m.server_pid) - server0) * 1000.0;
  const double host_ms = (process_cpu_seconds(m.host_pid) - host0) * 1000.0;
  const long switches = voluntary_switches() - switches0;
  const auto waited = static_cast<double>(display->waited_ms);
  const auto n = static_cast<double>(display->delays);
  const bench::Spread late = bench::spread(display->late_ms);
  std::printf("  %s: %" PRId64 " waits, %" PRId64 " ms in all\n", m.show_ms > 0 ? "the show's start" : "whole show",
              display->delays, display->waited_ms);
  std::printf("    wall / waits        %.4f   wall %.1f ms: in the waits %.1f ms (%.3f ms a wait over),\n"
              "                                 between them (the show's drawing) %.1f ms\n",
              wall_ms / waited, wall_ms, display->in_waits_ms, (display->in_waits_ms - waited) / n,
              wall_ms - display->in_waits_ms);
  std::printf("    late in a wait      median %.3f ms  p99 %.3f ms  max %.3f ms\n", late.median, late.p99, late.max);
  std::printf("    CPU / wall          %.4f   %.1f ms, %.0f us a wait\n", cpu_ms / wall_ms, cpu_ms, cpu_ms * 1000.0 / n);
  if (m.server_pid > 0) std::printf("    server CPU / wall   %.4f   %.0f ms\n", server_ms / wall_ms, server_ms);
  if (m.host_pid > 0) std::printf("    its host X server   %.4f   %.0f ms\n", host_ms / wall_ms, host_ms);
  std::printf("    sleeps a wait       %.2f     (voluntary context switches)\n", static_cast<double>(switches) / n);
  std::printf("%.*s%.4f %.4f %.4f %.4f %.3f %.3f\n", static_cast<int>(kSummaryTag.size()), kSummaryTag.data(),
              cpu_ms / wall_ms,
              m.server_pid > 0 ? server_ms / wall_ms : -1.0, m.host_pid > 0 ? host_ms / wall_ms : -1.0,
              wall_ms / waited, late.median, late.p99);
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

  if (m.overshoot) {
    setfillstyle(1, 3);
    bar(0, 0, 639, 479);
    for (const int ms : kWaitLengths) {
      std::vector<double> over;
      const double cpu_start = cpu_seconds();
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < m.calls; ++i) {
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
  const bench::Spread s = bench::spread(over);
  std::printf("%.3f %d %.3f %.3f %.3f\n", wall_ms, 10 * kFullscreenWaits, s.median, s.p99, s.max);
  std::fflush(stdout);
  closegraph();
  return 0;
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

// One desktop's row of the table at the end.
struct Row {
  std::string name;
  std::string summary;  // the child's summary figures, or empty if it failed
};

// Plays one measuring child to its end, passing its report through; its summary figures.
std::string run_measure(const std::string& title, const testing_support::Env& env, const MeasureSetup& m) {
  std::printf("\n%s\n", title.c_str());
  std::fflush(stdout);
  std::vector<std::string> argv{bench::self_path("pacing"),     "--measure",          "--calls", std::to_string(m.calls),
                                "--show-ms",     std::to_string(m.show_ms), "--server-pid",
                                std::to_string(m.server_pid), "--host-pid", std::to_string(m.host_pid)};
  if (!m.overshoot) argv.emplace_back("--no-overshoot");
  testing_support::Child child(program(argv, env));
  std::string summary;
  while (const auto line = child.read_line(std::chrono::hours(1))) {
    if (line->starts_with(kSummaryTag)) {
      summary = line->substr(kSummaryTag.size());
    } else {
      std::printf("%s\n", line->c_str());
    }
  }
  const testing_support::Result r = child.finish();
  if (!r.exited || r.status != 0) {
    std::printf("  (the measuring run failed: %s)\n", r.describe().c_str());
    summary.clear();
  }
  std::fflush(stdout);
  return summary;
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
    testing_support::Child child(program({bench::self_path("pacing"), "--fullscreen-waits"}, on_x(x.display())));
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
    bench::Spread over{};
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

struct XDesktop {
  const char* name;
  int width, height;
};
constexpr XDesktop kXDesktops[] = {{"x11-1", 1280, 1024}, {"x11-2", 1920, 1080}, {"x11-4", 3840, 2160}};
constexpr XDesktop kWaylandDesktops[] = {{"wayland-1", 1600, 1000}, {"wayland-2", 1920, 1100}};
constexpr std::string_view kNames[] = {"x11-1", "x11-2",  "x11-4", "wayland-1", "wayland-2",
                                       "offscreen", "idle", "close", "fullscreen"};

// The options, on standard error after a wrong one (status 2), on standard output when asked.
int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: pacing [--calls N] [--show-ms MS] [--only NAME,...]\n"
               "  --calls N     N waits of each length (default 200)\n"
               "  --show-ms MS  only the first MS milliseconds of the show\n"
               "  --only NAMES  x11-1, x11-2, x11-4, wayland-1, wayland-2, offscreen, idle,\n"
               "                close, fullscreen\n");
  return to == stderr ? 2 : 0;
}

// The names in a comma-separated list, each one of kNames; empty if any is not.
std::vector<std::string> desktop_names(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) return {};
    names.emplace_back(name);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return names;
}

void print_table(const std::vector<Row>& rows) {
  if (rows.empty()) return;
  std::printf("\n%-10s %9s %9s %9s %9s %11s %9s\n", "desktop", "show CPU", "server", "its host", "wall/wait",
              "late median", "late p99");
  for (const Row& row : rows) {
    double show = 0;
    double server = 0;
    double host = 0;
    double ratio = 0;
    double median = 0;
    double p99 = 0;
    std::istringstream figures(row.summary);
    if (!(figures >> show >> server >> host >> ratio >> median >> p99)) {
      std::printf("%-10s (failed)\n", row.name.c_str());
      continue;
    }
    const auto percent = [](double v) {
      char text[16];
      if (v < 0) return std::string("-");
      std::snprintf(text, sizeof text, "%.2f %%", v * 100.0);
      return std::string(text);
    };
    std::printf("%-10s %9s %9s %9s %9.4f %8.3f ms %6.3f ms\n", row.name.c_str(), percent(show).c_str(),
                percent(server).c_str(), percent(host).c_str(), ratio, median, p99);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MeasureSetup m;
  bool measuring = false;
  bool measuring_fullscreen = false;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      return usage(stdout);
    } else if (arg == "--calls" && i + 1 < argc) {
      if (!whole_number(argv[++i], m.calls)) return usage();
      m.calls = std::max(1, m.calls);
    } else if (arg == "--show-ms" && i + 1 < argc) {
      if (!whole_number(argv[++i], m.show_ms) || m.show_ms < 0) return usage();
    } else if (arg == "--only" && i + 1 < argc) {
      only = desktop_names(argv[++i]);
      if (only.empty()) return usage();
    } else if (arg == "--measure") {
      measuring = true;
    } else if (arg == "--fullscreen-waits") {
      measuring_fullscreen = true;
    } else if (arg == "--no-overshoot") {
      m.overshoot = false;
    } else if (arg == "--server-pid" && i + 1 < argc) {
      if (!whole_number(argv[++i], m.server_pid)) return usage();
    } else if (arg == "--host-pid" && i + 1 < argc) {
      if (!whole_number(argv[++i], m.host_pid)) return usage();
    } else {
      return usage();
    }
  }
  if (measuring) return measure(m);
  if (measuring_fullscreen) return measure_fullscreen_waits();

  const auto wanted = [&](std::string_view name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  std::printf("pacing: %d waits of each length, %s; %u processors\n", m.calls,
              m.show_ms > 0 ? ("the show's first " + std::to_string(m.show_ms) + " ms").c_str() : "the whole show",
              std::thread::hardware_concurrency());
  std::vector<Row> rows;
  if (wanted("idle")) rows.push_back({"idle", measure_idle(m.show_ms)});
  const bool have_xvfb = testing_support::xvfb_installed();
  if (!have_xvfb) std::printf("Xvfb is not installed: no window is measured (Debian: apt-get install xvfb)\n");
  for (const XDesktop& d : kXDesktops) {
    if (!have_xvfb || !wanted(d.name)) continue;
    testing_support::Xvfb x(d.width, d.height);
    MeasureSetup one = m;
    one.overshoot = std::string_view(d.name) == "x11-1";
    one.server_pid = x.pid();
    const std::string title = std::string(d.name) + ": X11 window under Xvfb, " + std::to_string(d.width) + " x " +
                              std::to_string(d.height) + " screen";
    rows.push_back({d.name, run_measure(title, on_x(x.display()), one)});
  }
  const bool have_weston = have_xvfb && testing_support::weston_installed();
  if (have_xvfb && !have_weston) {
    std::printf("weston is not installed: the window is not measured on Wayland (Debian: apt-get install weston)\n");
  }
  for (const XDesktop& d : kWaylandDesktops) {
    if (!have_weston || !wanted(d.name)) continue;
    testing_support::Weston weston({d.width, d.height, 1, true});
    MeasureSetup one = m;
    one.overshoot = false;
    one.server_pid = weston.pid();
    one.host_pid = weston.host()->pid();
    const std::string title = std::string(d.name) + ": Wayland window under weston (pixman), " +
                              std::to_string(d.width) + " x " + std::to_string(d.height) + " output";
    rows.push_back({d.name, run_measure(title, weston.client_env(), one)});
  }
  if (wanted("offscreen")) {
    MeasureSetup one = m;
    one.server_pid = 0;
    const testing_support::Env offscreen{
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "offscreen"}};
    rows.push_back({"offscreen", run_measure("offscreen: SDL's offscreen driver (SDL_VIDEODRIVER=offscreen)", offscreen, one)});
  }
  if (have_xvfb && wanted("close")) close_trials();
  if (have_xvfb && wanted("fullscreen")) fullscreen_trials();
  print_table(rows);
  return 0;
}
