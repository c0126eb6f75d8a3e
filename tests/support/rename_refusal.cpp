#include "rename_refusal.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace testing_support {
namespace {

// The architecture whose system call numbers the filter knows: a call made under another
// (a 32-bit call on a 64-bit kernel) is let through.
#if defined(__x86_64__) && !defined(__ILP32__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__) && !defined(__ILP32__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t kArch = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t kArch = AUDIT_ARCH_RISCV64;
#else
constexpr std::uint32_t kArch = 0;
#endif

// renameat2's flags are its fifth argument, an unsigned int: the low half of args[4].
constexpr std::uint32_t kFlagsOffset = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t) +
                                       (std::endian::native == std::endian::little ? 0 : sizeof(std::uint32_t));

}  // namespace

bool refuse_flagged_renames(int err) {
#if defined(SYS_renameat2)
  if (kArch != 0) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOffset),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(err) & SECCOMP_RET_DATA)),
    };
    const sock_fprog fprog{static_cast<unsigned short>(std::size(program)), program};
    // Without a privilege a filter is taken only from a process that gains none by exec.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
  }
#endif
  (void)err;
  errno = ENOSYS;
  return false;
}

bool flagged_renames_can_fail() {
  static const bool can = [] {
    const pid_t pid = fork();
    if (pid == 0) {
      // The filter is in place, and a rename with a flag gets its errno, not the kernel's.
      const bool refused = refuse_flagged_renames(EOPNOTSUPP) &&
                           renameat2(AT_FDCWD, "", AT_FDCWD, "", RENAME_NOREPLACE) < 0 && errno == EOPNOTSUPP;
      _exit(refused ? 0 : 1);
    }
    if (pid < 0) return false;
    int status = 0;
    pid_t got = -1;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return can;
}

}  // namespace testing_support
