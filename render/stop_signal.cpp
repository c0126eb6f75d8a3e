#include "stop_signal.h"

#include <initializer_list>

#include <unistd.h>

namespace tools {
namespace {

volatile std::sig_atomic_t g_signal = 0;

// A stop request is noticed between writes. One that comes just before a write to a
// reader that has stopped reading would leave that write blocked for as long as the
// reader waits; an alarm every second from the request on interrupts it (no SA_RESTART),
// so the run always gets to notice.
extern "C" void on_alarm(int /*signal*/) { alarm(1); }
extern "C" void on_signal(int signal) {
  g_signal = signal;
  alarm(1);
}

}  // namespace

void catch_stop_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Without SA_RESTART a stop request also breaks a write to a reader that has stopped
  // reading, and the wait for a FIFO's reader.
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  action.sa_handler = on_alarm;
  sigaction(SIGALRM, &action, nullptr);
}

const volatile std::sig_atomic_t* stop_flag() { return &g_signal; }

}  // namespace tools
