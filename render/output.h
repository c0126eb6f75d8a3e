#pragma once
#include <string>
#include <vector>

namespace tools {

// One output of a run, written under a temporary name and put under its own by commit.
class Output {
 public:
  Output() = default;
  virtual ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Makes everything written so far safe on disk: flushed, synced and closed. On failure
  // returns false and error() says why.
  virtual bool finish() = 0;
  // Puts it under its name, keeping what was there aside. On failure returns false,
  // error() says why, and the name is as it was.
  virtual bool commit() = 0;
  // Takes a commit back: the name holds again what it held before.
  virtual void undo() = 0;
  // Removes what a commit kept aside; after it the commit stands.
  virtual void settle() = 0;
  virtual const std::string& error() const = 0;
  // What was written but not quite as asked (an owner that could not be kept), or "".
  virtual const std::string& warning() const = 0;
};

// A run's outputs appear together or not at all: every one is finished before any is
// committed, and if one cannot be committed, those committed before it are taken back.
// Each returns the first failure's message, or "" when all succeeded.
std::string finish_all(const std::vector<Output*>& outputs);
std::string commit_all(const std::vector<Output*>& outputs);

// Called after each step that commit_all takes on disk (an output put in place, taken
// back or settled), with the step's number, counted from 1 over the whole run. Nothing is
// called unless a hook is set: the tests' build of the tool sets one that stops or kills
// the tool at a chosen step, to look at a commit half done (tests/support/commit_signal.cpp).
using CommitStepHook = void (*)(int step);
void on_commit_step(CommitStepHook hook);

}  // namespace tools
