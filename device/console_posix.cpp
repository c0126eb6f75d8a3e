// The console on POSIX systems: the standard streams made safe, and one key read from a
// terminal whole, without echo, the terminal left as it was however the wait ends.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>

#include "device/console.h"
#include "device/graphics.h"

namespace {

// The terminal as it was before the wait, and as the wait has it: no echo, one byte at a time.
termios g_saved{};
termios g_raw{};
// Whether the wait is on, for the handlers: once it is over they leave the terminal alone.
volatile std::sig_atomic_t g_waiting = 0;

void restore_terminal() { tcsetattr(STDIN_FILENO, TCSANOW, &g_saved); }
void enter_raw() { tcsetattr(STDIN_FILENO, TCSANOW, &g_raw); }

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// A signal that ends the program during the wait ends it with the terminal as it was:
// the terminal is restored, then the signal raised again with its default action, which
// takes effect as the handler returns.
void restore_and_reraise(int sig) {
  restore_terminal();
  set_handler(sig, SIG_DFL);
  raise(sig);
}

// Ctrl+Z: the terminal goes back to the shell as it was, the program stops as it would
// have, and when it is continued the wait takes the terminal again.
void stop_politely(int sig) {
  const int saved_errno = errno;
  if (g_waiting != 0) restore_terminal();
  set_handler(sig, SIG_DFL);
  pthread_kill(pthread_self(), sig);  // held back until unblocked below
  sigset_t this_one;
  sigemptyset(&this_one);
  sigaddset(&this_one, sig);
  pthread_sigmask(SIG_UNBLOCK, &this_one, nullptr);  // the stop happens here
  set_handler(sig, stop_politely);
  // Where the stop was discarded (an orphaned process group) no SIGCONT follows.
  if (g_waiting != 0) enter_raw();
  errno = saved_errno;
}

// Continued after any stop, SIGSTOP included: the wait's terminal settings again. In the
// background this stops the program once more (SIGTTOU) until it is in the foreground.
void take_terminal_again(int) {
  const int saved_errno = errno;
  if (g_waiting != 0) enter_raw();
  errno = saved_errno;
}

// Signals that by default end a program and may come from outside while it waits for
// the key: from the terminal, from a parent or a timer, or from a resource limit.
constexpr std::array kEndingSignals{SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
                                    SIGUSR2,   SIGPROF, SIGXCPU, SIGVTALRM,
#if defined(SIGPWR)
                                    SIGPWR,
#endif
#if defined(SIGPOLL)
                                    SIGPOLL,
#endif
};
constexpr std::size_t kHandled = kEndingSignals.size() + 2;  // and SIGTSTP, SIGCONT

// The wait's signal handlers, installed for as long as the object lives. A signal that
// is ignored (SIGHUP under nohup) or already handled stays as it is.
class WaitSignals {
 public:
  WaitSignals() {
    for (const int sig : kEndingSignals) take(sig, restore_and_reraise);
    take(SIGTSTP, stop_politely);
    take(SIGCONT, take_terminal_again);
  }
  ~WaitSignals() {
    for (std::size_t i = 0; i < count_; ++i) sigaction(taken_[i].sig, &taken_[i].old, nullptr);
  }
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;

 private:
  void take(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
    set_handler(sig, handler);
    taken_[count_++] = {sig, old};
  }

  struct Taken {
    int sig;
    struct sigaction old;
  };
  std::array<Taken, kHandled> taken_{};
  std::size_t count_ = 0;
};

int read_byte() {
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;  // end of input, or no input at all
  }
}

// A byte that arrives on the terminal before the time, or -1.
int read_byte_by(std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (in.revents & POLLIN) == 0) return -1;
    return read_byte();
  }
}

// Where a key that a terminal sends as several bytes ends, byte by byte: an escape
// sequence (ESC [ ... final, ESC O x, ESC with the key Alt was held with) or a UTF-8
// character. A terminal writes a key's bytes together, so the rest of a key is there at
// once; a lone Esc is told from the start of a sequence by nothing following it.
class KeyBytes {
 public:
  explicit KeyBytes(int first) { add(first); }
  bool complete() const { return state_ == State::done || length_ >= kLongest; }

  void add(int byte) {
    ++length_;
    switch (state_) {
      case State::first:
        if (byte == kEsc) {
          state_ = State::after_esc;
        } else {
          start_utf8(byte);
        }
        break;
      case State::after_esc:
        if (byte == '[') {
          state_ = State::csi_first;
        } else if (byte == 'O') {
          state_ = State::one_more;
        } else if (byte == kEsc && !meta_) {
          meta_ = true;  // Alt with a key that is a sequence itself: ESC ESC [ A
        } else {
          start_utf8(byte);
        }
        break;
      case State::csi_first:
        // The Linux console's F1 to F5 are ESC [ [ A to ESC [ [ E.
        state_ = byte == '[' ? State::one_more : csi_byte(byte);
        break;
      case State::csi: state_ = csi_byte(byte); break;
      case State::one_more: state_ = State::done; break;
      case State::utf8:
        // Continuation bytes are 10xxxxxx; anything else cannot be part of this key.
        state_ = (byte & 0xC0) == 0x80 && --continuation_ > 0 ? State::utf8 : State::done;
        break;
      case State::done: break;
    }
  }

 private:
  static constexpr int kEsc = 0x1B;
  static constexpr int kLongest = 32;  // no key is longer; a runaway sequence stops here
  enum class State { first, after_esc, csi_first, csi, one_more, utf8, done };

  // Parameter and intermediate bytes (0x20 to 0x3F) go on; a final byte ends it.
  static State csi_byte(int byte) { return byte >= 0x20 && byte <= 0x3F ? State::csi : State::done; }

  void start_utf8(int byte) {
    continuation_ = byte >= 0xF0 && byte <= 0xF4 ? 3 : byte >= 0xE0 && byte <= 0xEF ? 2 : byte >= 0xC2 && byte <= 0xDF ? 1 : 0;
    state_ = continuation_ > 0 ? State::utf8 : State::done;
  }

  State state_ = State::first;
  int length_ = 0;
  int continuation_ = 0;
  bool meta_ = false;
};

// How long the rest of a key may take to follow its first byte (over a slow remote
// link, longer than a local terminal ever needs).
constexpr std::chrono::milliseconds kRestOfKey{100};

// One key from the terminal, all its bytes read so that none is left for the shell;
// its first byte is the key.
int read_key() {
  const int first = read_byte();
  if (first < 0) return first;
  const auto until = std::chrono::steady_clock::now() + kRestOfKey;
  for (KeyBytes key(first); !key.complete();) {
    const int next = read_byte_by(until);
    if (next < 0) break;
    key.add(next);
  }
  return first;
}

}  // namespace

void device::prepare_console() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, as the ones below it are open by now.
    const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

int getch() {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &g_saved) != 0) return read_byte();
  g_raw = g_saved;
  g_raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;
  int key = -1;
  {
    // The handlers are in place before the terminal changes and until it is restored.
    const WaitSignals signals;
    g_waiting = 1;
    enter_raw();
    key = read_key();
    g_waiting = 0;
    restore_terminal();
  }
  return key;
}
