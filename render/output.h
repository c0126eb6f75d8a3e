#pragma once
#include <string>
#include <vector>

#include "render/commit_journal.h"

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
  // Adds what the commit's journal records of it, unless it is written in place, and
  // makes what its commit may need beside it. On failure returns false and error() says
  // why.
  virtual bool prepare_commit(std::vector<JournalEntry>& entries) = 0;
  // The journal names it now: a crash no longer removes what it holds beside its name
  // (crash_cleanup.h), which the next run settles as the journal says.
  virtual void journaled() = 0;
  // Puts it under its name, keeping what was there aside (one already in place, taken up
  // from a journal, stays). On failure returns false, error() says why, and the name is
  // as it was.
  virtual bool commit() = 0;
  // Takes a commit back: the name holds again what it held before.
  virtual void undo() = 0;
  // Removes what a commit kept aside; after it the commit stands.
  virtual void settle() = 0;
  // Removes whatever of it is not in place (its temporary, what was set aside), as its
  // destructor does; for an output not committed or taken back.
  virtual void discard() = 0;
  virtual const std::string& error() const = 0;
  // What was written but not quite as asked (an owner that could not be kept), or "".
  virtual const std::string& warning() const = 0;
};

// A run's outputs appear together or not at all: every one is finished before any is
// committed, and if one cannot be committed, those committed before it are taken back.
// The commit is journaled (commit_journal.h), so that a run killed in it leaves the next
// run what it needs to finish it or take it back. Each returns the first failure's
// message, or "" when all succeeded.
std::string finish_all(const std::vector<Output*>& outputs);
std::string commit_all(const std::vector<Output*>& outputs);

// Carries on the commit of a run that was killed in it, from its journal: the outputs it
// names, taken up as that run left them, are all put in place (those there already
// stay) and what they replaced removed, or, with back, all taken back. Returns what
// kept them from being put in place, when they were taken back instead, or "".
std::string resume_commit(const std::vector<Output*>& outputs, CommitJournal& journal, bool back);

// Called after each step that a commit takes on disk (the journal written, an output put
// in place, taken back or settled, the journal removed), with the step's number, counted
// from 1 over the whole run; step 0 is every output ready, its journal not yet written.
// Nothing is called unless a hook is set: the tests' build of
// the tool sets one that stops or kills the tool at a chosen step, to look at a commit
// half done (tests/support/commit_signal.cpp).
using CommitStepHook = void (*)(int step);
void on_commit_step(CommitStepHook hook);

}  // namespace tools
