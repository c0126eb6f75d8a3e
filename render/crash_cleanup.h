#pragma once
#include <string>

namespace tools {

// A crash (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP) ends the run where
// no unwinding can remove what it was writing under hidden names. Installs a handler
// for each that removes every temporary a CrashGuard watches, by async-signal-safe calls
// on names written beforehand into a fixed table, then lets the signal take its course
// as it would have (the default, or a sanitizer's report): the exit status and the core
// dump are the signal's. One the run was started ignoring stays ignored. Call once,
// before any temporary is made.
void remove_temporaries_on_crash();

// One temporary that a crash removes: a file, or a folder with the files of this owner
// in it (made by the run, in a folder of the run's own). What is watched is the name: a
// commit that has moved the entry away leaves nothing there, one that has exchanged it
// with an old output leaves that, which a crash then removes as settling would.
class CrashGuard {
 public:
  enum class Kind { file, folder };

  CrashGuard() = default;
  ~CrashGuard() { forget(); }
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;

  // Watches path instead of what was watched before. A path too long for the table, or a
  // table that is full, is not watched.
  void watch(const std::string& path, Kind kind);
  void forget();

 private:
  int slot_ = -1;
};

}  // namespace tools
