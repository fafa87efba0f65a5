// vpo-instrument-sim as a child process: its exit statuses, and the stop
// signals that must end it promptly whatever it is doing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string TempDirectory() {
  std::string dir = testing::TempDir() + "vpo_sim_XXXXXX";
  return mkdtemp(dir.data()) ? dir : std::string();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class Program {
 public:
  // Starts the program with `args`; `fdLimit` > 0 caps its descriptors.
  explicit Program(const std::vector<std::string>& args, int fdLimit = 0) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<char*> argv{const_cast<char*>(VPO_INSTRUMENT_SIM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (fdLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(fdLimit), static_cast<rlim_t>(fdLimit)};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }

  // The first line of its standard output (the device path).
  std::string FirstLine() {
    std::string text;
    while (text.find('\n') == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      char buffer[256];
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, n);
    }
    return text.substr(0, text.find('\n'));
  }

  // Its exit status (128 + signal when a signal ended it), or nothing when
  // it is still running after `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else if (Clock::now() >= deadline) {
        break;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    return status_;
  }

  // Everything it wrote, once it has ended.
  std::string Output() { return ReadAll(out_) + ReadAll(err_); }

 private:
  static std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::optional<int> status_;
};

TEST(SimulatorProgram, EachOutcomeHasItsExitStatusAndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    int fdLimit;
    int status;
    const char* inOutput;
  };
  const Case cases[] = {
      {{"--help"}, 0, 0, "Exit status"},
      {{"--help"}, 0, 0, "1048576 bytes"},
      {{"--bogus"}, 0, 2, "unknown option '--bogus'"},
      {{"--word", "256=1"}, 0, 2, "--word wants"},
      {{"--word=82"}, 0, 2, "--word wants"},
      {{"--mode"}, 0, 2, "unknown mode ''"},
      {{"--mode=loud"}, 0, 2, "unknown mode 'loud'"},
      {{"--answer", "0x100"}, 0, 2, "--answer wants"},
      {{"--link"}, 0, 2, "--link wants a path"},
      {{"--link", "/nonexistent-directory/com1"}, 0, 1, "symlink"},
      // Room for the standard descriptors and a little more, not for a
      // pseudo-terminal.
      {{}, 5, 1, "vpo-instrument-sim: "},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name + "fd limit " + std::to_string(c.fdLimit));
    Program program(c.args, c.fdLimit);
    ASSERT_GT(program.Pid(), 0);
    EXPECT_EQ(program.Wait(10s), c.status);
    const std::string output = program.Output();
    EXPECT_NE(output.find(c.inOutput), std::string::npos) << output;
  }
}

// Every stop signal ends the program promptly with status 0 and takes its
// link away, also while its serving thread is held by a standard error that
// nobody reads (--log of a busy line).
TEST(SimulatorProgram, StopSignalsEndItPromptlyWhateverItIsDoing) {
  const std::string dir = TempDirectory();
  ASSERT_FALSE(dir.empty());
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool busy : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (busy ? ", busy" : ", idle"));
      const std::string link = dir + "/com";
      Program program({"--log", "--link", link});
      const std::string path = program.FirstLine();
      ASSERT_FALSE(path.empty());
      ASSERT_TRUE(Exists(link));
      int host = -1;
      if (busy) {
        // Each byte and its answer make two lines of log: far more than a
        // pipe holds.
        host = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(host, 0);
        const std::vector<uint8_t> probes(8192, 0x37);
        EXPECT_EQ(write(host, probes.data(), probes.size()), static_cast<ssize_t>(probes.size()));
        std::this_thread::sleep_for(300ms);
      }
      const auto start = Clock::now();
      kill(program.Pid(), signal);
      EXPECT_EQ(program.Wait(5s), 0);
      EXPECT_LT(Clock::now() - start, 3s);
      EXPECT_FALSE(Exists(link));
      if (host >= 0) close(host);
    }
  }
  rmdir(dir.c_str());
}

}  // namespace
