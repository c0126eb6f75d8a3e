#include "tests/support/rename_refusal.h"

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

#if defined(SYS_renameat2) || (defined(SYS_openat) && defined(O_TMPFILE))
// The low half of a call's argument n, where an int or unsigned int argument is.
constexpr std::uint32_t argument_offset(std::size_t n) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + n * sizeof(std::uint64_t) +
                                    (std::endian::native == std::endian::little ? 0 : sizeof(std::uint32_t)));
}

// Makes the system call nr fail with err whenever its argument n has any of the bits of
// mask set.
bool refuse_call_with(long nr, std::size_t n, std::uint32_t mask, int err) {
  if (kArch == 0) {
    errno = ENOSYS;
    return false;
  }
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument_offset(n)),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(err) & SECCOMP_RET_DATA)),
  };
  const sock_fprog fprog{static_cast<unsigned short>(std::size(program)), program};
  // Without a privilege a filter is taken only from a process that gains none by exec.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}
#endif

// Whether what check finds holds in a forked child, where a filter installed does not
// stay with this process.
bool holds_in_a_child(bool (*check)()) {
  const pid_t pid = fork();
  if (pid == 0) _exit(check() ? 0 : 1);
  if (pid < 0) return false;
  int status = 0;
  pid_t got = -1;
  while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// renameat2's flags are its fifth argument.
bool refuse_flagged_renames(int err) {
#if defined(SYS_renameat2)
  return refuse_call_with(SYS_renameat2, 4, ~std::uint32_t{0}, err);
#else
  (void)err;
  errno = ENOSYS;
  return false;
#endif
}

// openat's flags are its third; glibc's open() is openat too. O_TMPFILE is a bit of its
// own together with O_DIRECTORY, which is not refused alone.
bool refuse_unnamed_files(int err) {
#if defined(SYS_openat) && defined(O_TMPFILE)
  return refuse_call_with(SYS_openat, 2, static_cast<std::uint32_t>(O_TMPFILE & ~O_DIRECTORY), err);
#else
  (void)err;
  errno = ENOSYS;
  return false;
#endif
}

bool flagged_renames_can_fail() {
  // The filter is in place, and a rename with a flag gets its errno, not the kernel's.
  static const bool can = holds_in_a_child([] {
    return refuse_flagged_renames(EOPNOTSUPP) && renameat2(AT_FDCWD, "", AT_FDCWD, "", RENAME_NOREPLACE) < 0 &&
           errno == EOPNOTSUPP;
  });
  return can;
}

bool unnamed_files_can_fail() {
  static const bool can = holds_in_a_child([] {
#if defined(O_TMPFILE)
    return refuse_unnamed_files(EOPNOTSUPP) && open(".", O_TMPFILE | O_WRONLY, 0600) < 0 && errno == EOPNOTSUPP;
#else
    return false;
#endif
  });
  return can;
}

}  // namespace testing_support
