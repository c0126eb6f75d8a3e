#pragma once
#include <csignal>

namespace tools {

// Sets up how the run meets signals: a reader that goes away (SIGPIPE) and a file size
// limit (SIGXFSZ) become write errors to report. Every other signal that would end the
// program, but for those of a crash (crash_cleanup.h) and SIGKILL and SIGSTOP, which
// none can catch, asks the run to stop instead, which it does cleanly at its next
// check, removing everything not complete: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, a CPU time limit (SIGXCPU), the timers' SIGVTALRM, SIGPROF and SIGALRM, SIGIO,
// SIGPWR, SIGSTKFLT and the real-time signals. One the run was started ignoring (nohup's
// SIGHUP, a background job's SIGINT and SIGQUIT) stays ignored.
void catch_stop_signals();

// The signal that asked the run to stop, 0 while none has. Set from a signal handler.
const volatile std::sig_atomic_t* stop_flag();
inline int stop_signal() { return *stop_flag(); }

// Installs action for signal unless the program was started ignoring it; false then.
// What it did before goes to *before, if given.
bool catch_unless_ignored(int signal, const struct sigaction& action, struct sigaction* before = nullptr);

}  // namespace tools
