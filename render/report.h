#pragma once
#include <string>
#include <variant>
#include <vector>

namespace tools {

// How a run ended.
struct Succeeded {
  std::vector<std::string> warnings;  // what was written, but not quite as asked
};
struct Stopped {};  // a signal asked it to stop
struct Failed {
  std::string message;  // what could not be done, and why
};
using Outcome = std::variant<Succeeded, Stopped, Failed>;

// Says how the run ended, in one line on standard error (when it succeeded, a line for
// each warning, else nothing),
// and returns the exit status: 0; 128 plus the signal when it was stopped, also when it
// failed after the stop request, which is then the reason ("interrupted", or "CPU time
// limit exceeded" for SIGXCPU); 2 when it failed.
int report(const Outcome& outcome);

// A line about something the run did or found that the user should know, which does not
// stop it.
void warn(const std::string& message);

// A command line that cannot be followed: its one line and a pointer to --help; 2.
int report_usage_error(const std::string& message);

// Memory ran out: one line that allocates nothing to say so; 2 (or as stopped).
int report_out_of_memory();

}  // namespace tools
