#pragma once
// Runs a program as a child process for end-to-end tests: its standard output and error
// captured, its standard input fed from a string or left at its end, its environment
// adjusted, and a hang guard that kills it.
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // "NAME=value" sets a variable, "NAME" alone removes it.
  std::vector<std::string> env;
  // Standard input: this text, then end of input.
  std::string input;
  int timeout_s = 60;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace testing_support
