// orbiflux-render: plays the show on a virtual clock, without a display and as fast as
// the machine draws, and writes what it did (a call trace) or what was on view (a still,
// a video, a folder of every distinct screen). Everything streams: each output is
// written as the show reaches it, so memory stays flat however long the show runs.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/console.h"
#include "render/crash_cleanup.h"
#include "render/interrupted_commits.h"
#include "render/render_options.h"
#include "render/report.h"
#include "render/run.h"
#include "render/stop_signal.h"
#include "render/targets.h"
#include "render/write_failure.h"

int main(int argc, char** argv) {
  tools::catch_stop_signals();
  tools::remove_temporaries_on_crash();
  // Whatever ends the run early unwinds it, and unwinding removes every unfinished output.
  try {
    // (A program may be started with no arguments at all, not even its name.)
    const std::vector<std::string> args = argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                                                   : std::vector<std::string>();
    const tools::ParseResult parsed = tools::parse(args);
    if (const auto* info = std::get_if<tools::InfoText>(&parsed)) {
      // Help or a version that never reached its reader is a failure like any output's.
      errno = 0;
      if (std::fputs(info->text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        return tools::report(tools::Failed{tools::cannot_write("-", "", errno != 0 ? errno : EIO)});
      }
      return 0;
    }
    if (const auto* error = std::get_if<tools::UsageError>(&parsed)) return tools::report_usage_error(error->message);
    const tools::Options& options = std::get<tools::Options>(parsed);

    // The outputs are examined while the standard descriptors are as the tool found
    // them, so that standard output closed is found closed (not the null device
    // below). Nothing is opened before it.
    std::string error;
    std::optional<tools::Targets> targets = tools::examine(options, error);
    if (!targets) return tools::report(tools::Failed{error});
    // What a run killed in its commit left where these outputs go is settled first, and
    // the outputs are looked at again as that left them.
    const std::vector<std::string> settled = tools::settle_interrupted_commits(*targets);
    for (const std::string& note : settled) tools::warn(note);
    if (!settled.empty()) targets = tools::examine(options, error);
    if (!targets) return tools::report(tools::Failed{error});
    // A closed standard descriptor is opened on the null device, so that no file the
    // tool opens takes its number and receives what is meant for that stream.
    device::prepare_console();

    return tools::report(tools::run(options, *targets));
  } catch (const std::bad_alloc&) {
    return tools::report_out_of_memory();
  } catch (const std::exception& e) {
    return tools::report(tools::Failed{e.what()});
  }
}
