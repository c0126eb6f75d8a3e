/*
 * Runs a command over three pipes: a forked child takes them as its standard streams and becomes
 * the program, the input is written and closed, and one poll loop drains both outputs. The loop
 * normally ends when both streams have closed or the deadline has passed, and only then is the
 * child reaped and its status decoded. The environment starts from the caller's own, with the
 * requested changes applied by name.
 */
#include "process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

extern char** environ;

namespace testing_support {
namespace {

// The map keeps one value for each name, so with A=1 inherited, the change A=2 yields A=2 once and
// a bare A drops it. Only the first = splits, so B=x=y keeps x=y as its value.
std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const std::string& c : changes) {
    const auto eq = c.find('=');
    if (eq == std::string::npos) {
      vars.erase(c);
    } else {
      vars[c.substr(0, eq)] = c.substr(eq + 1);
    }
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;
  // envp below points into these strings, as args does into argv, so they must stay unchanged
  // until the exec.
  const std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held a write end, the reads below would never return 0.
  close(out[1]);
  close(err[1]);
  // Small inputs fit in the pipe; the child sees the end of input after them.
  if (!options.input.empty()) {
    [[maybe_unused]] const ssize_t n = write(in[1], options.input.data(), options.input.size());
  }
  close(in[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_s);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (pollfd& p : fds) {
      if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[4096];
      const ssize_t n = read(p.fd, buf, sizeof buf);
      if (n > 0) {
        (p.fd == out[0] ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(p.fd);
        // poll skips an entry whose descriptor is negative.
        p.fd = -1;
        --open_fds;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace testing_support
