#pragma once
#include <csignal>
#include <optional>
#include <string>

#include "fd_writer.h"
#include "output.h"
#include "output_target.h"
#include "put_in_place.h"

namespace tools {

// One file output. A file is written to a temporary file beside its real path (links
// followed), which commit() renames over it; an existing file keeps its permission bits.
// Whatever is not committed is removed, so a failed or interrupted run leaves nothing.
// Standard output, a device and a FIFO are written as they stand: what went to them
// cannot be taken back.
class OutputFile final : public Output {
 public:
  OutputFile() = default;
  ~OutputFile() override;

  // Opens the target for writing; a write gives up once *stop is set. Waits for a FIFO
  // to have a reader. On failure returns false and error() says why.
  bool open(const OutputTarget& target, const volatile std::sig_atomic_t* stop);
  // Takes up a file that a run killed in its commit left as its journal says, in place or
  // still at its temporary name; false, and what it had set aside removed, when neither
  // (another output has replaced it since, or its name changed after that run).
  bool resume(const JournalEntry& entry);
  FdWriter& writer() { return *writer_; }
  bool is_terminal() const;
  // Where the data goes until commit(): the temporary file, or the device itself. For a
  // program that writes the file itself.
  const std::string& write_path() const { return temp_.empty() ? target_.path : temp_; }
  const OutputTarget& target() const { return target_; }

  bool finish() override;
  bool prepare_commit(std::vector<JournalEntry>& entries) override;
  bool commit() override;
  void undo() override;
  void settle() override;
  void discard() override;
  const std::string& error() const override { return error_; }
  const std::string& warning() const override { return warning_; }

 private:
  bool fail(const std::string& what, int err);
  void close_file();

  OutputTarget target_;
  std::string temp_;
  int fd_ = -1;
  bool owns_fd_ = false;
  std::optional<FdWriter> writer_;
  FileId id_;                     // the temporary file's, wherever it is renamed
  std::optional<Placed> placed_;  // how commit() put it in place
  std::string error_;
  std::string warning_;
};

}  // namespace tools
