#include "render/output.h"

namespace tools {
namespace {

CommitStepHook g_step_hook = nullptr;

void step_done() {
  static int steps = 0;
  ++steps;
  if (g_step_hook != nullptr) g_step_hook(steps);
}

// Takes back the outputs put in place, in the reverse of the order they were put there,
// then removes the temporaries of all, and only then the journal, which names them.
void take_back(const std::vector<Output*>& placed, const std::vector<Output*>& all, CommitJournal& journal) {
  for (std::size_t k = placed.size(); k-- > 0;) {
    placed[k]->undo();
    step_done();
  }
  for (Output* output : all) output->discard();
  journal.end();
  step_done();
}

// Puts each output in place in turn, with what it replaced kept aside until all are;
// where one cannot be, the journal turns back first, then those before it are taken back.
std::string carry_out(const std::vector<Output*>& outputs, CommitJournal& journal) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]->commit()) {
      journal.turn_back();
      step_done();
      take_back({outputs.begin(), outputs.begin() + static_cast<std::ptrdiff_t>(i)}, outputs, journal);
      return outputs[i]->error();
    }
    step_done();
  }
  journal.sync_folders();
  for (Output* output : outputs) {
    output->settle();
    step_done();
  }
  journal.end();
  step_done();
  return {};
}

}  // namespace

void on_commit_step(CommitStepHook hook) { g_step_hook = hook; }

std::string finish_all(const std::vector<Output*>& outputs) {
  for (Output* output : outputs) {
    if (!output->finish()) return output->error();
  }
  return {};
}

std::string commit_all(const std::vector<Output*>& outputs) {
  std::vector<JournalEntry> entries;
  for (Output* output : outputs) {
    if (!output->prepare_commit(entries)) return output->error();
  }
  if (g_step_hook != nullptr) g_step_hook(0);
  CommitJournal journal;
  if (!entries.empty()) {
    if (!journal.begin(entries)) return journal.error();
    for (Output* output : outputs) output->journaled();
    step_done();
  }
  return carry_out(outputs, journal);
}

std::string resume_commit(const std::vector<Output*>& outputs, CommitJournal& journal, bool back) {
  if (!back) return carry_out(outputs, journal);
  take_back(outputs, outputs, journal);
  return {};
}

}  // namespace tools
