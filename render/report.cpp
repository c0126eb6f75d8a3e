/*
 * Turns the end of a run into text on standard error and an exit status. Messages that may carry
 * outside text pass through say(), which escapes them; the stop and out-of-memory lines are fixed
 * text and bypass it. A pending stop signal outranks a failure, but not a success.
 */
#include "render/report.h"

#include <csignal>
#include <cstdio>

#include "common/printable.h"
#include "render/stop_signal.h"

namespace tools {
namespace {

// Every message is one line: what the user or the file system supplied is escaped.
void say(const std::string& message) {
  std::fprintf(stderr, "orbiflux-render: %s\n", printable(message).c_str());
}

int stopped() {
  const char* why = stop_signal() == SIGXCPU ? "CPU time limit exceeded" : "interrupted";
  std::fprintf(stderr, "orbiflux-render: %s; nothing was written\n", why);
  // SIGINT, which is 2, gives 130.
  return 128 + stop_signal();
}

}  // namespace

int report(const Outcome& outcome) {
  // Success returns before the signal is looked at, so a stop request that came too late to matter
  // still exits with 0.
  if (const auto* succeeded = std::get_if<Succeeded>(&outcome)) {
    for (const std::string& warning : succeeded->warnings) warn(warning);
    return 0;
  }
  // Tested before the failure, because a stop request can itself cause one: run() returns Failed
  // with "interrupted" when it comes before an open. Past this line only Failed is left, so
  // std::get cannot throw.
  if (std::holds_alternative<Stopped>(outcome) || stop_signal() != 0) return stopped();
  say(std::get<Failed>(outcome).message);
  return 2;
}

void warn(const std::string& message) { say("warning: " + message); }

int report_usage_error(const std::string& message) {
  say(message + " (see orbiflux-render --help)");
  return 2;
}

int report_out_of_memory() {
  if (stop_signal() != 0) return stopped();
  // Not sent through say(), whose std::string argument and escaping could need memory again.
  std::fputs("orbiflux-render: insufficient memory; give a smaller --scale or allow more memory\n", stderr);
  return 2;
}

}  // namespace tools
