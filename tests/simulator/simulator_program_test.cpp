// vpo-instrument-sim as a child process: its exit statuses, the stop signals
// that must end it promptly whatever it is doing, and its --link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
      {{"--link", "/nonexistent-directory/com1"},
       0,
       1,
       "cannot make the symbolic link /nonexistent-directory/com1"},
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

// The link beside an existing PATH.new, over a stale link, refused over what
// is not its own, and left alone at the end once someone else replaced it.
class SimulatorLink : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDirectory();
    ASSERT_FALSE(dir_.empty());
    link_ = dir_ + "/com";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  std::string link_;
};

std::string ReadLink(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

std::string Content(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A device that does not exist: what a killed simulator's link points at.
constexpr const char* kGoneTerminal = "/dev/pts/99999999";

TEST_F(SimulatorLink, ServesBesideAnExistingNewFileAndLeavesItUntouched) {
  std::ofstream(link_ + ".new") << "keep me";
  const ino_t beside = Inode(link_ + ".new");
  Program program({"--link", link_});
  const std::string path = program.FirstLine();
  ASSERT_FALSE(path.empty()) << program.Output();
  EXPECT_EQ(ReadLink(link_), path);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"com", "com.new"}));
  kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.Wait(5s), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"com.new"});
  EXPECT_EQ(Inode(link_ + ".new"), beside);
  EXPECT_EQ(Content(link_ + ".new"), "keep me");
}

TEST_F(SimulatorLink, TakesOverALinkToATerminalThatIsGone) {
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kGoneTerminal)));
  ASSERT_EQ(symlink(kGoneTerminal, link_.c_str()), 0);
  Program program({"--link", link_});
  const std::string path = program.FirstLine();
  ASSERT_FALSE(path.empty()) << program.Output();
  EXPECT_EQ(ReadLink(link_), path);
  EXPECT_EQ(Entries(), std::vector<std::string>{"com"});
  kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.Wait(5s), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// Refused with status 1 and a reason; what was there stays as it was.
TEST_F(SimulatorLink, RefusesWhatItDidNotMake) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> setUp;
    const char* reason;
  };
  const Case cases[] = {
      {"a regular file", [](const std::string& link) { std::ofstream(link) << "keep me"; },
       "is a regular file"},
      {"a directory", [](const std::string& link) { std::filesystem::create_directory(link); },
       "is a directory"},
      {"a link to a file",
       [](const std::string& link) {
         std::ofstream(link + ".file") << "keep me";
         ASSERT_EQ(symlink((link + ".file").c_str(), link.c_str()), 0);
       },
       "is a symbolic link to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    c.setUp(link_);
    const ino_t before = Inode(link_);
    const std::vector<std::string> entries = Entries();
    Program program({"--link", link_});
    EXPECT_EQ(program.Wait(10s), 1);
    const std::string output = program.Output();
    EXPECT_NE(output.find("vpo-instrument-sim: " + link_ + " " + c.reason), std::string::npos) << output;
    EXPECT_NE(output.find("left as it is"), std::string::npos) << output;
    EXPECT_EQ(Inode(link_), before);
    EXPECT_EQ(Entries(), entries);
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(link_))) {
      EXPECT_EQ(Content(link_), "keep me");
    }
  }
}

TEST_F(SimulatorLink, LeavesALinkSomeoneElseReplacedAtTheEnd) {
  Program program({"--link", link_});
  ASSERT_FALSE(program.FirstLine().empty()) << program.Output();
  const std::string theirs = dir_ + "/theirs";
  std::ofstream(theirs) << "theirs";
  ASSERT_EQ(rename(theirs.c_str(), link_.c_str()), 0);
  kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.Wait(5s), 0);
  EXPECT_EQ(Content(link_), "theirs");
}

// Simulators started together: each with a link of its own in one
// directory gets it, and no temporary name is left; several for one stale
// link leave it to exactly one of them, the others exit with status 1.
TEST_F(SimulatorLink, SimulatorsStartedTogetherNeverShareALink) {
  constexpr int kCount = 8;
  {
    std::vector<std::unique_ptr<Program>> programs;
    for (int i = 0; i < kCount; ++i)
      programs.push_back(
          std::make_unique<Program>(std::vector<std::string>{"--link", link_ + std::to_string(i)}));
    std::set<std::string> devices;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) {
      const std::string path = programs[i]->FirstLine();
      ASSERT_FALSE(path.empty()) << programs[i]->Output();
      EXPECT_EQ(ReadLink(link_ + std::to_string(i)), path);
      devices.insert(path);
      names.push_back("com" + std::to_string(i));
    }
    EXPECT_EQ(devices.size(), size_t{kCount});
    EXPECT_EQ(Entries(), names);
    for (auto& program : programs) {
      kill(program->Pid(), SIGTERM);
      EXPECT_EQ(program->Wait(5s), 0);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }

  ASSERT_EQ(symlink(kGoneTerminal, link_.c_str()), 0);
  std::vector<std::unique_ptr<Program>> programs;
  for (int i = 0; i < kCount; ++i)
    programs.push_back(std::make_unique<Program>(std::vector<std::string>{"--link", link_}));
  std::vector<std::string> serving;
  for (auto& program : programs) {
    // One that was refused ends without a first line.
    const std::string path = program->FirstLine();
    if (!path.empty()) {
      serving.push_back(path);
      continue;
    }
    EXPECT_EQ(program->Wait(10s), 1);
    const std::string output = program->Output();
    EXPECT_NE(output.find("a pseudo-terminal still in use"), std::string::npos) << output;
  }
  ASSERT_EQ(serving.size(), 1u);
  EXPECT_EQ(ReadLink(link_), serving[0]);
  EXPECT_EQ(Entries(), std::vector<std::string>{"com"});
  for (auto& program : programs) kill(program->Pid(), SIGTERM);
  for (auto& program : programs) program->Wait(5s);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

}  // namespace
