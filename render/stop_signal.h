#pragma once
#include <csignal>

namespace tools {

// Sets up how the run meets signals: a reader that goes away (SIGPIPE) and a file size
// limit (SIGXFSZ) become write errors to report; SIGINT, SIGTERM and SIGHUP ask the run
// to stop, which it does cleanly at its next check, removing everything not complete.
void catch_stop_signals();

// The signal that asked the run to stop, 0 while none has. Set from a signal handler.
const volatile std::sig_atomic_t* stop_flag();
inline int stop_signal() { return *stop_flag(); }

}  // namespace tools
