// The programs in hostile surroundings: no display, a dead X server, an unknown video
// driver, standard input closed or at its end, standard output closed or a pipe nobody
// reads, and outputs that cannot be written. Each case runs the real program in a child
// process and checks its exit status, what it wrote, and what it left on disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr const char* kFarewell = "Shit olipa lyhyt;-)";
constexpr const char* kNoDisplay = "Graphics error: Graphics hardware not detected\nPress any key to halt:";
// A hang guard, far beyond what any case needs.
constexpr auto kHangGuard = 300s;

enum class In { at_end, closed };
enum class Out { captured, closed, unread_pipe };

struct Launch {
  std::vector<std::string> argv;
  std::map<std::string, std::optional<std::string>> env;  // set, or unset with nullopt
  In in = In::at_end;
  Out out = Out::captured;
  rlim_t file_size_limit = RLIM_INFINITY;
};

struct Result {
  bool hung = false;
  bool exited = false;
  int status = -1;  // exit status, or the signal that ended it
  std::string out;
  std::string err;
};

// A folder of its own under the system's temporary folder, removed with what is in it.
class TempDir {
 public:
  TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orbiflux-hostile-XXXXXX";
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~TempDir() {
    if (path_.empty()) return;
    chmod(path_.c_str(), 0755);
    for (const std::string& name : entries()) std::remove((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
      while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }

 private:
  std::string path_;
};

// A child process started from a Launch; finish() waits for it and collects what it wrote.
class Child {
 public:
  explicit Child(const Launch& launch) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (launch.env.count(entry.substr(0, entry.find('='))) == 0) env_text.push_back(entry);
    }
    for (const auto& [name, value] : launch.env) {
      if (value) env_text.push_back(name + "=" + *value);
    }
    std::vector<char*> argv;
    argv.reserve(launch.argv.size() + 1);
    for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env_text.size() + 1);
    for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Standard output and error come back through pipes (a file would fall under the
    // child's file size limit); an unread pipe is one whose reader is gone.
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe(out) != 0 || pipe(err) != 0) return;
    const int null_fd = open("/dev/null", O_RDONLY);
    pid_ = fork();
    if (pid_ == 0) {
      // As a shell would start it: default signal handling, whatever the test runner has.
      signal(SIGPIPE, SIG_DFL);
      signal(SIGXFSZ, launch.file_size_limit == RLIM_INFINITY ? SIG_DFL : SIG_IGN);
      if (launch.file_size_limit != RLIM_INFINITY) {
        const rlimit limit{launch.file_size_limit, launch.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      dup2(err[1], STDERR_FILENO);
      if (launch.in == In::closed) {
        close(STDIN_FILENO);
      } else {
        dup2(null_fd, STDIN_FILENO);
      }
      if (launch.out == Out::closed) {
        close(STDOUT_FILENO);
      } else {
        dup2(out[1], STDOUT_FILENO);
      }
      for (const int fd : {out[0], out[1], err[0], err[1], null_fd}) {
        if (fd > STDERR_FILENO) close(fd);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    close(null_fd);
    if (launch.out == Out::unread_pipe) {
      // The pipe's only reader goes away at once, long before the program writes to it.
      close(out[0]);
    } else {
      out_fd_ = out[0];
    }
    err_fd_ = err[0];
    for (const int fd : {out_fd_, err_fd_}) fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  Result finish() {
    Result r;
    if (pid_ <= 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, WNOHANG) == 0) {
      drain(r);
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &wstatus, 0);
        r.hung = true;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    drain(r);
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
    return r;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {out_fd_, err_fd_}) {
      if (fd >= 0) close(fd);
    }
  }

 private:
  void drain(Result& r) const {
    char buf[4096];
    for (const auto& [fd, text] : {std::pair{out_fd_, &r.out}, std::pair{err_fd_, &r.err}}) {
      if (fd < 0) continue;
      ssize_t n = 0;
      while ((n = read(fd, buf, sizeof buf)) > 0) text->append(buf, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
};

Result run(const Launch& launch) { return Child(launch).finish(); }

std::string describe(const Result& r) {
  std::ostringstream s;
  s << (r.hung ? "hung, " : "") << (r.exited ? "exit status " : "killed by signal ") << r.status << "\nstdout: "
    << r.out << "\nstderr: " << r.err;
  return s.str();
}

// No graphics device of any kind can be found: the show says so and stops at once.
std::map<std::string, std::optional<std::string>> without_display() {
  return {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
}

std::map<std::string, std::optional<std::string>> with_unset(std::map<std::string, std::optional<std::string>> env,
                                                              const std::string& name) {
  env[name] = std::nullopt;
  return env;
}

// A character device for the render tool to write to: as root a node of its own in dir,
// so that a fault that replaced it cannot harm the system's; anyone else gets the
// system's, which only root could replace.
std::string own_device(const TempDir& dir, const char* name, unsigned minor) {
  std::string node = dir.path() + "/" + name;
  if (geteuid() == 0 && mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return node;
  return std::string("/dev/") + name;
}

bool is_device(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool console_has_graphics() {
  struct stat st {};
  return stat("/dev/dri/card0", &st) == 0 || stat("/dev/dri/card1", &st) == 0;
}

#ifdef ORBIFLUX_SHOW

// An X server started for the test and killed at once, leaving a display that names a
// dead server: its socket file is still there, but nothing answers on it. The display
// number stays taken while the test runs (by the server's abstract socket name, bound
// but never listening), so no X server started meanwhile can take it, and a client is
// refused there too.
class DeadXServer {
 public:
  DeadXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (number.empty()) return;
    socket_path_ = "/tmp/.X11-unix/X" + number;
    holder_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::memcpy(name.sun_path + 1, socket_path_.c_str(), socket_path_.size());  // abstract: a 0 byte first
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socket_path_.size());
    if (holder_ < 0 || bind(holder_, reinterpret_cast<const sockaddr*>(&name), length) != 0) return;
    struct stat st {};
    if (stat(socket_path_.c_str(), &st) == 0) socket_inode_ = st.st_ino;
    display_ = ":" + number;
  }
  ~DeadXServer() {
    if (holder_ >= 0) close(holder_);
    // The socket file it left goes too, unless a server started since has made its own.
    struct stat st {};
    if (socket_inode_ != 0 && stat(socket_path_.c_str(), &st) == 0 && st.st_ino == socket_inode_) {
      std::remove(socket_path_.c_str());
    }
  }
  DeadXServer(const DeadXServer&) = delete;
  DeadXServer& operator=(const DeadXServer&) = delete;

  // Empty when Xvfb could not be started, or another program took its display at once.
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::string socket_path_;
  int holder_ = -1;
  ino_t socket_inode_ = 0;
};

// Without a screen the show prints its two lines, takes the end of standard input (or
// its absence) as the key, and ends with status 1 without a farewell, at once.
TEST(HostileShow, WithoutAScreenItStopsAtOnceWithStatus1) {
  if (console_has_graphics()) {
    GTEST_SKIP() << "this console has a graphics device the show can use";
  }
  struct Case {
    const char* what;
    std::map<std::string, std::optional<std::string>> env;
    In in;
  };
  std::vector<Case> cases = {
      {"no display", without_display(), In::at_end},
      {"no display, standard input closed", without_display(), In::closed},
      {"no display and no session runtime folder", with_unset(without_display(), "XDG_RUNTIME_DIR"), In::at_end},
      {"unknown SDL video driver", {{"SDL_VIDEODRIVER", "nosuch"}}, In::at_end},
      {"unknown SDL video driver, standard input closed", {{"SDL_VIDEODRIVER", "nosuch"}}, In::closed},
  };
  DeadXServer dead;
  if (!dead.display().empty()) {
    auto env = without_display();
    env["DISPLAY"] = dead.display();
    cases.push_back({"DISPLAY naming a dead X server", env, In::at_end});
    cases.push_back({"DISPLAY naming a dead X server, standard input closed", env, In::closed});
  } else {
    ADD_FAILURE() << "Xvfb could not be started for the dead-server case (Debian: apt-get install xvfb)";
  }
  for (const Case& c : cases) {
    Launch launch{{ORBIFLUX_SHOW}, c.env, c.in};
    const Result r = run(launch);
    // Nothing but the two lines reaches the console: no library speaks up on standard error.
    EXPECT_TRUE(r.exited && r.status == 1 && r.out == kNoDisplay && r.err.empty()) << c.what << ": " << describe(r);
  }
}

// However standard output ends up, the show plays to its end and exits with status 0:
// the farewell line is written to it, or lost quietly when nobody can read it.
TEST(HostileShow, FarewellToAClosedOrUnreadStandardOutputEndsNormally) {
  struct Case {
    const char* what;
    Out out;
  };
  const Case cases[] = {
      {"standard output captured", Out::captured},
      {"standard output closed", Out::closed},
      {"standard output a pipe nobody reads", Out::unread_pipe},
  };
  // Memory errors end a sanitized show all the same, but its leaks are valgrind's to find
  // (tests/valgrind.supp): the GL drivers that the offscreen video driver loads hold
  // some until exit and are unloaded by then, so LeakSanitizer cannot tell whose they are.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  // The show takes its full length each time, so the cases play side by side.
  std::vector<std::unique_ptr<Child>> children;
  for (const Case& c : cases) {
    Launch launch{{ORBIFLUX_SHOW}, {{"SDL_VIDEODRIVER", "offscreen"}, {"ASAN_OPTIONS", asan_options}}, In::at_end, c.out};
    children.push_back(std::make_unique<Child>(launch));
  }
  // A closed standard output is parked on /dev/null while the show plays, so that the X
  // connection or another file SDL opens cannot take its place and receive the farewell.
  // (It is looked at once the program has surely started, as the loader briefly uses the
  // free descriptor for each library it opens.)
  std::this_thread::sleep_for(1s);
  char target[256] = {};
  const std::string fd1 = "/proc/" + std::to_string(children[1]->pid()) + "/fd/1";
  const ssize_t n = readlink(fd1.c_str(), target, sizeof target - 1);
  EXPECT_EQ(std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0), "/dev/null")
      << "standard output closed: descriptor 1 of the playing show";
  for (std::size_t k = 0; k < children.size(); ++k) {
    const Result r = children[k]->finish();
    EXPECT_TRUE(r.exited && r.status == 0) << cases[k].what << ": " << describe(r);
    if (cases[k].out == Out::captured) {
      EXPECT_EQ(r.out, kFarewell);
    }
  }
}

#endif  // ORBIFLUX_SHOW

// An output that cannot be written costs one line on standard error, exit status 2,
// and leaves no file behind, finished or not.
TEST(HostileRender, UnwritableOutputsFailWithOneLineAndNoFile) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  TempDir devices;
  const std::string full = own_device(devices, "full", 7);
  struct Case {
    std::string what;
    std::vector<std::string> args;
    rlim_t file_size_limit;
    std::string names;  // a word the message must hold
  };
  std::vector<Case> cases;
  for (const std::vector<std::string>& kind :
       std::vector<std::vector<std::string>>{{"--trace"}, {"--png", "--at", "0"}}) {
    const auto with = [&](const std::string& path) {
      std::vector<std::string> args{ORBIFLUX_RENDER, kind[0], path};
      args.insert(args.end(), kind.begin() + 1, kind.end());
      return args;
    };
    cases.push_back({kind[0] + " to a full device", with(full), RLIM_INFINITY, full});
    cases.push_back({kind[0] + " into a folder nobody may write", with("/proc/orbiflux.out"), RLIM_INFINITY, "/proc/"});
    // A file size limit stands in for a full disk: writes fail part-way through.
    cases.push_back({kind[0] + " onto a disk that fills up", with(dir.path() + "/show.out"), 100, dir.path()});
    if (geteuid() != 0) {
      // Permissions bind everyone but root.
      const std::string locked = dir.path() + "/locked";
      mkdir(locked.c_str(), 0555);
      cases.push_back({kind[0] + " into a read-only folder", with(locked + "/show.out"), RLIM_INFINITY, locked});
    }
  }
  for (const Case& c : cases) {
    Launch launch{c.args, {}, In::at_end, Out::captured, c.file_size_limit};
    const Result r = run(launch);
    EXPECT_TRUE(r.exited && r.status == 2) << c.what << ": " << describe(r);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line expected: " << r.err;
    EXPECT_NE(r.err.find("orbiflux-render: cannot write"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.what << ": " << r.err;
    for (const std::string& name : dir.entries()) {
      EXPECT_EQ(name, "locked") << c.what << ": left " << name << " behind";
    }
  }
  EXPECT_TRUE(is_device(full)) << full << " was replaced by a file";
}

// A device named as the output is written in place, never replaced by a file.
TEST(HostileRender, ADeviceOutputIsWrittenInPlace) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string target = own_device(dir, "null", 3);
  for (const char* option : {"--trace", "--png"}) {
    std::vector<std::string> args{ORBIFLUX_RENDER, option, target};
    if (std::string(option) == "--png") args.insert(args.end(), {"--at", "0"});
    Launch launch;
    launch.argv = args;
    const Result r = run(launch);
    EXPECT_TRUE(r.exited && r.status == 0) << option << ": " << describe(r);
    EXPECT_TRUE(is_device(target)) << option << ": " << target << " was replaced by a file";
  }
}

}  // namespace
