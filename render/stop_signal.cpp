#include "render/stop_signal.h"

#include <initializer_list>

#include <unistd.h>

namespace tools {
namespace {

volatile std::sig_atomic_t g_signal = 0;

// A stop request is noticed between writes. One that comes just before a write to a
// reader that has stopped reading would leave that write blocked for as long as the
// reader waits; an alarm every second from the request on interrupts it (no SA_RESTART),
// so the run always gets to notice. An alarm before any request is someone else's,
// and a request itself.
extern "C" void on_alarm(int signal) {
  if (g_signal == 0) g_signal = signal;
  alarm(1);
}
extern "C" void on_signal(int signal) {
  g_signal = signal;
  alarm(1);
}

}  // namespace

bool catch_unless_ignored(int signal, const struct sigaction& action, struct sigaction* before) {
  struct sigaction was {};
  sigaction(signal, nullptr, &was);
  if (before != nullptr) *before = was;
  if ((was.sa_flags & SA_SIGINFO) == 0 && was.sa_handler == SIG_IGN) return false;
  sigaction(signal, &action, nullptr);
  return true;
}

void catch_stop_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Without SA_RESTART a stop request also breaks a write to a reader that has stopped
  // reading, and the wait for a FIFO's reader.
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO}) {
    catch_unless_ignored(s, action);
  }
#if defined(SIGPWR)
  catch_unless_ignored(SIGPWR, action);
#endif
#if defined(SIGSTKFLT)
  catch_unless_ignored(SIGSTKFLT, action);
#endif
#if defined(SIGRTMIN)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_unless_ignored(s, action);
#endif
  // The alarm is the run's own means, so it is caught whatever it was.
  action.sa_handler = on_alarm;
  sigaction(SIGALRM, &action, nullptr);
}

const volatile std::sig_atomic_t* stop_flag() { return &g_signal; }

}  // namespace tools
