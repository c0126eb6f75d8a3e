#pragma once
#include <cstdio>
#include <string>

namespace tools {

// A file that appears under its name only when it is complete. It is written to a
// temporary file beside it and renamed over the name by commit(); if commit() is never
// reached, or fails, the temporary file is removed and nothing is left behind. The name
// "-" means standard output, written directly; so is an existing device or pipe.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file. On failure returns false and error() says why.
  bool open(const std::string& path);
  // Flushes, closes and renames. On failure returns false, removes the temporary file
  // and error() says why.
  bool commit();
  // Removes the temporary file, if any.
  void discard();

  std::FILE* stream() const { return stream_; }
  // Where the data goes until commit(): the temporary file, or the path itself when it
  // names a device or a pipe. For a program that writes the file itself.
  const std::string& write_path() const { return temp_.empty() ? path_ : temp_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what, int err);

  std::string path_;
  std::string temp_;
  std::FILE* stream_ = nullptr;
  bool is_stdout_ = false;
  bool is_device_ = false;  // written in place, closed but not renamed by commit()
  std::string error_;
};

}  // namespace tools
