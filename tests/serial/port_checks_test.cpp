// What the serial backend reads before it opens a port, as pure functions
// over the test's own files: UUCP lock files, and the names a terminal goes
// by. Nothing here opens a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial/system_console.h"
#include "platform/serial/system_files.h"
#include "platform/serial/uucp_lock.h"
#include "support/pty.h"

namespace vpo::platform {
namespace {

namespace fs = std::filesystem;

TEST(UucpLock, ReadsThePidAsTerminalProgramsWriteIt) {
  const int binary = 4242;
  char bytes[sizeof binary];
  std::memcpy(bytes, &binary, sizeof binary);
  struct Case {
    std::string content;
    long pid;  // 0: no PID
  };
  const Case cases[] = {
      {"      4242\n", 4242},
      {"4242\n", 4242},
      {"4242", 4242},
      {"  4242 minicom root\n", 4242},
      {std::string(bytes, 4), 4242},
      {"", 0},
      {"\n", 0},
      {"abc\n", 0},
      {"0\n", 0},
      {"-5\n", 0},
      {"42x\n", 0},
      {"99999999999\n", 0},
  };
  for (const Case& c : cases) {
    long pid = 0;
    const bool read = ParseLockPid(c.content, &pid);
    EXPECT_EQ(read ? pid : 0, c.pid) << '"' << c.content << '"';
  }
}

TEST(UucpLock, NamesEachNameTheTerminalGoesByAndTheSystemVForm) {
  struct stat node {};
  node.st_dev = makedev(0, 5);
  node.st_rdev = makedev(188, 0);
  EXPECT_EQ(LockFileNames({"ttyUSB0", "pts/3"}, node),
            (std::vector<std::string>{"LCK..ttyUSB0", "LCK..pts_3", "LK.000.188.000"}));
}

// Only a lock of a live process other than this one counts; one that
// cannot be read is no answer.
TEST(UucpLock, OnlyALiveOtherProcessesLockCounts) {
  const fs::path root = fs::path(testing::TempDir()) / ("vpo-locks-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "var");
  fs::create_directories(root / "run");
  const std::vector<std::string> dirs = {(root / "var").string(), (root / "run").string()};
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const pid_t live = fork();
  if (live == 0) {
    pause();
    _exit(0);
  }
  const auto lock = [&](const char* dir, long pid) {
    std::ofstream(root / dir / "LCK..ttyUSB0") << pid << "\n";
  };

  EXPECT_EQ(LiveLock({"LCK..ttyUSB0"}, dirs).value.pid, 0);  // none
  lock("var", getpid());
  lock("run", ended);
  Result<PortLock> found = LiveLock({"LCK..ttyUSB0"}, dirs);
  EXPECT_FALSE(found.failure) << found.failure.text;
  EXPECT_EQ(found.value.pid, 0) << "this process's own, or an ended one's";
  lock("run", live);
  found = LiveLock({"LCK..ttyS0", "LCK..ttyUSB0"}, dirs);
  EXPECT_EQ(found.value.pid, live);
  EXPECT_EQ(found.value.file, (root / "run/LCK..ttyUSB0").string());
  fs::remove(root / "run/LCK..ttyUSB0");
  fs::create_directory(root / "run/LCK..ttyUSB0");
  found = LiveLock({"LCK..ttyUSB0"}, dirs);
  EXPECT_EQ(found.failure.kind, FailureKind::CheckFailed);
  EXPECT_NE(found.failure.text.find("run/LCK..ttyUSB0: Is a directory"), std::string::npos)
      << found.failure.text;

  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  fs::remove_all(root);
}

TEST(SystemConsole, ATerminalGoesByItsNodeItsTargetAndItsSysfsName) {
  test::Pty pty;
  const fs::path root = fs::path(testing::TempDir()) / ("vpo-names-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "sys/dev/char");
  fs::create_directories(root / "sys/devices/serial8250/tty/ttyS0");
  fs::create_symlink(pty.Path(), root / "by-id-link");
  struct stat node {};
  ASSERT_EQ(stat(pty.Path().c_str(), &node), 0);
  const std::string number = std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev));
  fs::create_directory_symlink(root / "sys/devices/serial8250/tty/ttyS0", root / "sys/dev/char" / number);
  const std::string index = pty.Path().substr(pty.Path().rfind('/') + 1);
  EXPECT_EQ(TerminalNames((root / "by-id-link").string(), node.st_rdev, (root / "sys").string()),
            (std::vector<std::string>{"by-id-link", index, "pts/" + index, "ttyS0"}));
  fs::remove_all(root);
}

// A look that failed because this process or the system was short is a
// shortage, which --all tries again with more room; any other failure says
// that the port could not be checked.
TEST(SystemFiles, AShortageIsToldApartFromAFailedCheck) {
  struct Case {
    int error;
    FailureKind kind;
  };
  const Case cases[] = {
      {EMFILE, FailureKind::OutOfResources}, {ENFILE, FailureKind::OutOfResources},
      {ENOMEM, FailureKind::OutOfResources}, {EACCES, FailureKind::CheckFailed},
      {EIO, FailureKind::CheckFailed},       {ELOOP, FailureKind::CheckFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    const Failure failure = CheckFailure("/proc/77/stat", c.error);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.text, std::string("/proc/77/stat: ") + std::strerror(c.error));
  }
}

}  // namespace
}  // namespace vpo::platform
