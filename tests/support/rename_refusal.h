#pragma once
// Systems that lack what the tools use where they can, made by a seccomp filter for the
// process and every program it runs: renames that exchange two names or refuse to
// replace one, as an older kernel or some network and FUSE file systems lack them
// (renameat2 with RENAME_NOREPLACE, RENAME_EXCHANGE or any other flag fails with a
// chosen errno, while a plain rename works), and unnamed files, as a file system
// without them (an open with O_TMPFILE fails so, while every other open works).
namespace testing_support {

// Installs the filter in this process for good. Only async-signal-safe calls, for a
// forked child before exec (Launch::flagged_renames_fail_with). False with errno set
// where the system has no seccomp filters or this build does not know its architecture.
bool refuse_flagged_renames(int err);
// The same for unnamed files (Launch::unnamed_files_fail_with).
bool refuse_unnamed_files(int err);

// Whether refuse_flagged_renames works here, tried once in a child of its own.
bool flagged_renames_can_fail();
// Whether refuse_unnamed_files does.
bool unnamed_files_can_fail();

}  // namespace testing_support
