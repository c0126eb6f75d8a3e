#pragma once
// A system without the renames that exchange two names or refuse to replace one, as an
// older kernel or some network and FUSE file systems are: renameat2 with RENAME_NOREPLACE,
// RENAME_EXCHANGE or any other flag fails with a chosen errno, while a plain rename (no
// flags) works. A seccomp filter does it, for the process and every program it runs.
namespace testing_support {

// Installs the filter in this process for good. Only async-signal-safe calls, for a
// forked child before exec (Launch::flagged_renames_fail_with). False with errno set
// where the system has no seccomp filters or this build does not know its architecture.
bool refuse_flagged_renames(int err);

// Whether refuse_flagged_renames works here, tried once in a child of its own.
bool flagged_renames_can_fail();

}  // namespace testing_support
