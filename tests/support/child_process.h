#pragma once
// Other processes for the tests that need one: a program with pipes on its
// standard input and output, waited for with a time limit, a session that
// has a terminal as its own, and the open of a port by a normal user.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vpo::test {

class ChildProcess {
 public:
  // Runs `argv` with pipes on its standard input and output; standard error
  // goes to `errPath` (or stays the test's own when empty).
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& errPath = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int err =
        errPath.empty() ? -1 : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      if (err >= 0) dup2(err, STDERR_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    if (err >= 0) close(err);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    CloseInput();
    if (output_ >= 0) close(output_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Whether the program wrote `line` (and a line end) within `timeout`.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (read_.find(line + "\n") != std::string::npos) return true;
      if (!ReadMore(end)) return false;
    }
  }

  // Everything the program has written to its standard output, once it has
  // closed it (ended), or within `timeout`.
  const std::string& ReadToEnd(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (ReadMore(end)) {
    }
    return read_;
  }

  // The next line that the program wrote (without its line end), once it
  // is whole, or nothing when none came within `timeout`. Lines are handed
  // out once each, in order; WaitForLine looks at all of them.
  std::optional<std::string> NextLine(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const size_t lineEnd = read_.find('\n', taken_); lineEnd != std::string::npos) {
        std::string line = read_.substr(taken_, lineEnd - taken_);
        taken_ = lineEnd + 1;
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[256];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      read_.append(buffer, static_cast<size_t>(n));
    }
  }

  void Signal(int signal) const { kill(pid_, signal); }

  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // The wait status, or -1 when the program had not ended within `timeout`
  // (it is then killed).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (pid_ <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        waited_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waited_ = true;
    return status;
  }

 private:
  // Adds what the program writes next to read_; false when nothing came
  // before `end`, or its output was closed.
  bool ReadMore(std::chrono::steady_clock::time_point end) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{output_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[256];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    read_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  bool waited_ = false;
  int input_ = -1;
  int output_ = -1;
  std::string read_;
  size_t taken_ = 0;  // NextLine has handed out read_ up to here
};

// Runs `body` in a child process of its own (forked, so it may change what
// only a process can: its user, its mount namespace) and gives back the
// child's wait status and the text that the body returned. The child ends
// with status 0 once the text is written; a body may also _exit by itself.
struct ChildResult {
  int status = -1;
  std::string text;
};

inline ChildResult RunInChild(const std::function<std::string()>& body) {
  ChildResult result;
  int report[2];
  if (pipe(report) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    const std::string text = body();
    _exit(write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(report[1]);
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
    result.text.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

// A session of its own, in a child process, with `terminal` (a descriptor of
// the test) as its controlling terminal, as a shell has its /dev/pts/N.
class TerminalSession {
 public:
  explicit TerminalSession(int terminal) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    if (read(ready[0], &c, 1) != 1) End();
    close(ready[0]);
  }
  ~TerminalSession() { End(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  pid_t Pid() const { return pid_; }  // -1 when there is no such session
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Whether a user other than root could open the terminal at `path` now (a
// terminal left exclusive refuses everyone but root with EBUSY). Run as root,
// the open is made by "nobody" in a child process, with the terminal opened
// up to everyone for the moment.
inline bool NormalUserCanOpen(const std::string& path) {
  if (geteuid() != 0) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
  }
  struct stat before {};
  if (stat(path.c_str(), &before) != 0 || chmod(path.c_str(), 0666) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(path.c_str(), before.st_mode & 07777);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vpo::test
