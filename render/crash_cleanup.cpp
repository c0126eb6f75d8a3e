#include "render/crash_cleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render/stop_signal.h"

namespace tools {
namespace {

constexpr int kSlots = 16;

struct Slot {
  volatile std::sig_atomic_t watched = 0;
  CrashGuard::Kind kind = CrashGuard::Kind::file;
  char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];

constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
// What each crash signal did before, in the order of kCrashes.
struct sigaction g_before[std::size(kCrashes)];

// A stack of the handler's own, so that it runs after a stack overflow too.
alignas(16) char g_stack[std::size_t{1} << 16];

// The files of this owner in a folder, then the folder. getdents64 (Linux) and the calls
// on its entries are async-signal-safe, where opendir's allocation is not. Entries
// removed while it reads may make a read skip others, so it reads again until a pass
// removes nothing.
void remove_folder(const char* path) {
#if defined(__linux__)
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const uid_t me = geteuid();
  alignas(dirent64) char buffer[4096];
  for (bool removed = true; removed;) {
    removed = false;
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n = 0; (n = getdents64(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        struct stat st {};
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
            unlinkat(fd, entry->d_name, 0) == 0) {
          removed = true;
        }
      }
    }
  }
  close(fd);
#endif
  rmdir(path);
}

extern "C" void on_crash(int signal) {
  for (const Slot& slot : g_slots) {
    if (slot.watched == 0) continue;
    if (slot.kind == CrashGuard::Kind::folder) {
      remove_folder(slot.path);
    } else {
      unlink(slot.path);
    }
  }
  for (std::size_t i = 0; i < std::size(kCrashes); ++i) {
    if (kCrashes[i] == signal) sigaction(signal, &g_before[i], nullptr);
  }
  // Blocked while this runs, the signal comes again as soon as this returns, as does the
  // fault that raised it, now handled as before.
  raise(signal);
}

}  // namespace

void remove_temporaries_on_crash() {
  stack_t current {};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own {};
    own.ss_sp = g_stack;
    own.ss_size = sizeof g_stack;
    sigaltstack(&own, nullptr);
  }
  struct sigaction action {};
  action.sa_handler = on_crash;
  action.sa_flags = SA_ONSTACK;
  // One crash is cleaned up at a time; a fault inside the cleanup ends the program.
  sigemptyset(&action.sa_mask);
  for (const int s : kCrashes) sigaddset(&action.sa_mask, s);
  for (std::size_t i = 0; i < std::size(kCrashes); ++i) catch_unless_ignored(kCrashes[i], action, &g_before[i]);
}

void CrashGuard::watch(const std::string& path, Kind kind) {
  forget();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[i];
    if (slot.watched != 0) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.kind = kind;
    // The handler reads a slot only once it is marked, and its path is whole by then.
    std::atomic_signal_fence(std::memory_order_release);
    slot.watched = 1;
    slot_ = i;
    return;
  }
}

void CrashGuard::forget() {
  if (slot_ < 0) return;
  g_slots[slot_].watched = 0;
  std::atomic_signal_fence(std::memory_order_release);
  slot_ = -1;
}

}  // namespace tools
