#pragma once
#if !defined(_WIN32)
#include <signal.h>
#endif

#include <thread>
#include <utility>

namespace device {

// A thread that takes no asynchronous signals: they all go to the show's own thread,
// where the console's handlers expect to run and the default actions apply as ever.
template <typename Function>
std::thread signal_free_thread(Function&& function) {
#if defined(_WIN32)
  return std::thread(std::forward<Function>(function));  // no signals to send elsewhere
#else
  // A new thread starts with the mask of the thread that creates it.
  struct Restore {
    sigset_t old;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  } restore{};
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &restore.old);
  return std::thread(std::forward<Function>(function));
#endif
}

}  // namespace device
