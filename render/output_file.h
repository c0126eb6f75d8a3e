#pragma once
#include <csignal>
#include <optional>
#include <string>

#include "render/crash_cleanup.h"
#include "common/fd_writer.h"
#include "render/output.h"
#include "render/output_target.h"
#include "render/put_in_place.h"
#include "common/temp_beside.h"

namespace tools {

// One file output. A file is written beside its real path (links followed): unnamed
// where the system allows (unnamed_file.h), so that nothing of it is left however the
// run ends, else under a hidden temporary name (temp_beside.h), locked while it is
// written. commit() gives it a hidden name if it has none and renames it over its path;
// an existing file keeps its permission bits. Whatever is not committed is removed, so
// a failed or interrupted run leaves nothing. Standard output, a device and a FIFO are
// written as they stand: what went to them cannot be taken back.
class OutputFile final : public Output {
 public:
  // Who writes the data: this program through writer(), or another program (ffmpeg) that
  // opens write_path() itself, for which the file needs a name from the start.
  enum class Writer { this_program, another_program };

  // The tag of its hidden names, ".NAME.tmp-XXXXXXXX".
  static constexpr const char* kTempTag = "tmp";

  OutputFile() = default;
  ~OutputFile() override;

  // Opens the target for writing; a write gives up once *stop is set. Waits for a FIFO
  // to have a reader. On failure returns false and error() says why.
  bool open(const OutputTarget& target, const volatile std::sig_atomic_t* stop,
            Writer writer = Writer::this_program);
  // Takes up a file that a run killed in its commit left as its journal says, in place or
  // still at its temporary name; false, and what it had set aside removed, when neither
  // (another output has replaced it since, or its name changed after that run).
  bool resume(const JournalEntry& entry);
  FdWriter& writer() { return *writer_; }
  bool is_terminal() const;
  // Where another program writes the data until commit(): the temporary file, or the
  // device itself.
  const std::string& write_path() const { return write_path_; }
  const OutputTarget& target() const { return target_; }

  bool finish() override;
  bool prepare_commit(std::vector<JournalEntry>& entries) override;
  void journaled() override;
  bool commit() override;
  void undo() override;
  void settle() override;
  void discard() override;
  const std::string& error() const override { return error_; }
  const std::string& warning() const override { return warning_; }

 private:
  bool fail(const std::string& what, int err);
  bool open_beside(Writer writer);
  void reach_through_this_process();
  void close_file();

  OutputTarget target_;
  std::string temp_;  // its hidden name, while it has one
  std::string write_path_;
  int folder_fd_ = -1;  // the folder it is in, for another program to reach it through
  int fd_ = -1;
  bool owns_fd_ = false;
  std::optional<FdWriter> writer_;
  FileId id_;                     // the temporary file's, wherever it is renamed
  std::optional<Placed> placed_;  // how commit() put it in place
  CrashGuard crash_guard_;        // the hidden name, which a crash removes
  HeldLock old_lock_;             // what was at the name, once the commit began
  std::string error_;
  std::string warning_;
};

}  // namespace tools
