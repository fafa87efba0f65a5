// The serial port on Linux and the settings that the link gives it, over
// pseudo-terminals.
#include "platform/serial/serial_port.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "links/serial_link.h"
#include "links/serial_port_names.h"
#include "platform/serial/terminal_users.h"
#include "platform/serial/tty_device_check.h"
#include "support/child_process.h"
#include "support/port_release.h"
#include "support/pty.h"

extern char** environ;

namespace vpo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::FailureKind;
using platform::SerialPort;
using test::ChildProcess;
using test::Exclusive;
using test::FixedChooser;
using test::Pty;
using test::TerminalSession;

// Runs the helper program in a process of its own: 0 when it opened `path`.
int OpenInAnotherProcess(const std::string& path) {
  const char* argv[] = {OPEN_PORT_HELPER, path.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, OPEN_PORT_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialPortOpen, APortInUseCannotBeOpenedByAnotherProcess) {
  Pty pty;
  ASSERT_EQ(OpenInAnotherProcess(pty.Path()), 0) << "the helper cannot open a free port";
  {
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.Path()));
    EXPECT_EQ(OpenInAnotherProcess(pty.Path()), 1);
    SerialPort second;  // nor a second open in this process
    EXPECT_FALSE(second.Open(pty.Path()));
    EXPECT_FALSE(second.IsOpen());
  }
  // Closed (by the destructor): free for everyone again.
  EXPECT_EQ(OpenInAnotherProcess(pty.Path()), 0);
  SerialPort again;
  EXPECT_TRUE(again.Open(pty.Path()));
}

TEST(SerialPortExclusive, APortHeldExclusivelyByAnotherProgramIsBusyAndStaysItsOwn) {
  Pty pty;
  ChildProcess holder({OPEN_PORT_HELPER, "--exclusive", pty.Path()});
  ASSERT_TRUE(holder.WaitForLine("held", 5s));
  {
    SerialPort port;  // root too: the other program's flag is read, not just run into
    EXPECT_FALSE(port.Open(pty.Path()));
    EXPECT_EQ(port.LastFailure().kind, FailureKind::Busy) << port.LastFailure().text;
  }
  EXPECT_TRUE(Exclusive(pty.Device())) << "the other program's exclusive use was taken away";
  holder.CloseInput();
  const int status = holder.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Every signal whose default action ends the program (signal(7): "Term" and
// "Core", the real-time signals too).
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                              SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
  for (int s : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) signals.push_back(s);
  return signals;
}

TEST(SerialPortExclusive, EverySignalThatEndsTheProgramGivesThePortBack) {
  for (int signal : EndingSignals()) {
    SCOPED_TRACE(std::to_string(signal) + " " + strsignal(signal));
    Pty pty;
    ChildProcess holder({OPEN_PORT_HELPER, "--hold", pty.Path()});
    ASSERT_TRUE(holder.WaitForLine("held", 5s));
    ASSERT_TRUE(Exclusive(pty.Device()));
    holder.Signal(signal);
    const int status = holder.Wait();
    // The signal still ends the program, as it did before.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(Exclusive(pty.Device()));
    EXPECT_TRUE(test::NormalUserCanOpen(pty.Path()));
  }
}

// A fault ends the program as a fault does, after the port is given back.
TEST(SerialPortExclusive, AFaultGivesThePortBack) {
  Pty pty;
  ChildProcess holder({OPEN_PORT_HELPER, "--fault", "--hold", pty.Path()});
  ASSERT_TRUE(holder.WaitForLine("held", 5s));
  ASSERT_TRUE(Exclusive(pty.Device()));
  holder.CloseInput();
  const int status = holder.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  EXPECT_FALSE(Exclusive(pty.Device()));
  EXPECT_TRUE(test::NormalUserCanOpen(pty.Path()));
}

// What the program had set up for a signal stays: an ignored signal (a
// SIGPIPE ignored by the parent) ends nothing and the port stays held; a
// handler of its own runs after the port is given back.
TEST(SerialPortExclusive, IgnoredSignalsStayIgnoredAndHandlersStillRun) {
  {
    Pty pty;
    const std::string pipe = std::to_string(SIGPIPE);
    ChildProcess holder({OPEN_PORT_HELPER, "--ignore", pipe, "--hold", pty.Path()});
    ASSERT_TRUE(holder.WaitForLine("held", 5s));
    holder.Signal(SIGPIPE);
    holder.Signal(SIGTERM);  // after SIGPIPE: had that ended the program, it would have done so first
    const int status = holder.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(Exclusive(pty.Device()));
  }
  {
    Pty pty;
    ChildProcess holder({OPEN_PORT_HELPER, "--handle", std::to_string(SIGUSR1), "--hold", pty.Path()});
    ASSERT_TRUE(holder.WaitForLine("held", 5s));
    holder.Signal(SIGUSR1);
    const int status = holder.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
    EXPECT_FALSE(Exclusive(pty.Device()));
    EXPECT_TRUE(test::NormalUserCanOpen(pty.Path()));
  }
}

// Runs `body` as the first process of a PID namespace of its own with its
// own /proc, in which every process is this test's: a look through /proc
// sees them all. The text that the body returned; nullopt when no such
// namespace can be had.
std::optional<std::string> InOwnPidNamespace(const std::function<std::string()>& body) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const test::ChildResult child = test::RunInChild([&] {
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
      // Not root: a user namespace of its own gives the right to both.
      if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) _exit(77);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    int report[2];
    if (pipe(report) != 0) _exit(77);
    const pid_t first = fork();
    if (first == 0) {
      close(report[0]);
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        _exit(77);
      const std::string text = body();
      _exit(write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(first, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    return text;
  });
  if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == 77) return std::nullopt;
  if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0)
    return "child failed with status " + std::to_string(child.status);
  return child.text;
}

// SIGKILL gives no handler a turn: the port stays exclusive for as long as
// anyone has the device open (here the test, which plays the far end of the
// line). The next open clears that when nobody else has the port open, and
// only then.
TEST(SerialPortExclusive, AKilledProgramsExclusiveUseIsClearedWhenNobodyElseHasThePort) {
  Pty pty;
  const auto killHolder = [&] {
    ChildProcess holder({OPEN_PORT_HELPER, "--hold", pty.Path()});
    if (!holder.WaitForLine("held", 5s)) return false;
    holder.Signal(SIGKILL);
    holder.Wait();
    return Exclusive(pty.Device());  // not given back
  };
  ASSERT_TRUE(killHolder());
  {
    // Another program has it open meanwhile: its terminal, not to be touched.
    ChildProcess other({OPEN_PORT_HELPER, "--plain", pty.Path()});
    ASSERT_TRUE(other.WaitForLine("held", 5s));
    SerialPort port;
    EXPECT_FALSE(port.Open(pty.Path()));
    EXPECT_EQ(port.LastFailure().kind, FailureKind::Busy) << port.LastFailure().text;
    EXPECT_TRUE(Exclusive(pty.Device()));
  }
  // Nobody else: in a namespace where every process can be seen (on this
  // machine some may be closed even to root).
  const std::optional<std::string> seen = InOwnPidNamespace([&] {
    if (!killHolder()) return std::string("not left exclusive");
    SerialPort port;
    const bool opened = port.Open(pty.Path());
    std::string text = opened ? "opened|" + port.LastNote() : "refused|" + port.LastFailure().text;
    port.Close();
    return text + (Exclusive(pty.Device()) ? "|exclusive" : "|free");
  });
  if (!seen) GTEST_SKIP() << "no PID namespace can be had here";
  if (geteuid() == 0) {
    EXPECT_EQ(*seen,
              "opened|a program that ended without giving the port back had left it exclusive; that was "
              "undone|free");
    EXPECT_TRUE(test::NormalUserCanOpen(pty.Path()));
  } else {
    // Only root may open a terminal left exclusive, and so clear it.
    EXPECT_EQ(*seen,
              "refused|the port is busy (left exclusive by a program that has ended; a run as root frees it)|"
              "exclusive");
  }
}

// vpo-identify --all holds a port per instrument at once, each on a thread of
// its own: a signal gives every one of them back, not only the first few.
TEST(SerialPortExclusive, ASignalGivesBackEveryPortThatThreadsHold) {
  constexpr int kPorts = 12;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::vector<std::unique_ptr<Pty>> ptys;
    std::vector<std::string> argv = {OPEN_PORT_HELPER, "--hold"};
    for (int i = 0; i < kPorts; ++i) {
      ptys.push_back(std::make_unique<Pty>());
      argv.push_back(ptys.back()->Path());
    }
    ChildProcess holder(argv);
    ASSERT_TRUE(holder.WaitForLine("held", 5s));
    test::ExpectSignalGivesEveryPortBack(holder, signal, ptys);
  }
}

TEST(SerialPortOpen, RefusesTerminalsThatAreNoSerialLines) {
  // Refused from the device number before any open (the command-line tests
  // watch the system calls): the controlling terminal, the console, a
  // virtual console, and /dev/ptmx, whose open would make a pseudo-terminal.
  for (const char* path : {"/dev/tty", "/dev/console", "/dev/ptmx", "/dev/tty0", "/dev/tty1"}) {
    if (access(path, F_OK) != 0) continue;
    SerialPort port;
    EXPECT_FALSE(port.Open(path)) << path;
    EXPECT_EQ(port.LastFailure().kind, FailureKind::NotASerialPort)
        << path << ": " << port.LastFailure().text;
  }
}

TEST(SerialPortOpen, RefusesAPseudoTerminalThatIsASessionsControllingTerminal) {
  Pty pty;
  TerminalSession session(pty.Device());
  ASSERT_GT(session.Pid(), 0);
  {
    SerialPort port;
    EXPECT_FALSE(port.Open(pty.Path()));
    EXPECT_EQ(port.LastFailure().kind, FailureKind::NotASerialPort);
    EXPECT_NE(
        port.LastFailure().text.find("controlling terminal of session " + std::to_string(session.Pid())),
        std::string::npos)
        << port.LastFailure().text;
  }
  session.End();
  SerialPort port;  // no session has it now
  EXPECT_TRUE(port.Open(pty.Path())) << port.LastFailure().text;
}

// Short of descriptors, the look for the session that owns the terminal
// cannot be completed: the terminal is refused all the same, never opened.
TEST(SerialPortOpen, ASessionsTerminalIsRefusedAtEveryDescriptorLimit) {
  Pty pty;
  const auto openWith = [&](int limit) {
    ChildProcess helper({OPEN_PORT_HELPER, "--nofile", std::to_string(limit), pty.Path()});
    const std::string said = helper.ReadToEnd(5s);
    helper.Wait();
    return said;
  };
  ASSERT_EQ(openWith(16), "opened") << "not even a free terminal opens at this limit";
  TerminalSession session(pty.Device());
  ASSERT_GT(session.Pid(), 0);
  for (int limit = 4; limit <= 16; ++limit) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
    const std::string said = openWith(limit);
    const bool refusedAsTheSessions = said.starts_with("not-a-serial-port|") &&
                                      said.find("controlling terminal of session") != std::string::npos;
    // Short of descriptors: a shortage, which --all tries again with more room.
    const std::string notCheckedText = "could not check whether " + pty.Path() + " is a terminal in use: ";
    const bool notChecked = said.starts_with("out-of-resources|" + notCheckedText) ||
                            said.starts_with("check-failed|" + notCheckedText);
    EXPECT_TRUE(refusedAsTheSessions || notChecked) << said;
  }
  termios settings{};
  ASSERT_EQ(tcgetattr(pty.Device(), &settings), 0);
  EXPECT_NE(settings.c_lflag & ICANON, 0u) << "the session's terminal was made raw";
}

// The session's terminal is found by the number in its status line also
// where the minor needs the high bits of tty_nr: /dev/pts/256 and above.
TEST(SerialPortOpen, RefusesASessionsTerminalNumberedAbove255) {
  std::vector<std::unique_ptr<Pty>> ptys;
  unsigned index = 0;
  while (ptys.size() < 600) {
    ptys.push_back(std::make_unique<Pty>(/*keepDeviceOpen=*/false));
    index = static_cast<unsigned>(std::stoul(ptys.back()->Path().substr(ptys.back()->Path().rfind('/') + 1)));
    if (index >= 256) break;
  }
  ASSERT_GE(index, 256u) << "no pseudo-terminal numbered above 255 could be had";
  const std::string path = ptys.back()->Path();
  const int terminal = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  {
    TerminalSession session(terminal);
    ASSERT_GT(session.Pid(), 0);
    SerialPort port;
    EXPECT_FALSE(port.Open(path));
    EXPECT_NE(
        port.LastFailure().text.find("controlling terminal of session " + std::to_string(session.Pid())),
        std::string::npos)
        << path << ": " << port.LastFailure().text;
  }
  close(terminal);
}

// A terminal program that has the port open without taking it for itself
// (cat, a terminal emulator, a modem manager) has it busy: nothing is sent.
TEST(SerialPortOpen, APortThatAnotherProgramMerelyHasOpenIsBusy) {
  Pty pty;
  ChildProcess other({OPEN_PORT_HELPER, "--plain", pty.Path()});
  ASSERT_TRUE(other.WaitForLine("held", 5s));
  SerialPort port;
  EXPECT_FALSE(port.Open(pty.Path()));
  EXPECT_EQ(port.LastFailure().kind, FailureKind::Busy);
  EXPECT_EQ(port.LastFailure().text,
            "the port is busy (open in serial_open_por, process " + std::to_string(other.Pid()) + ")");
  FixedChooser chooser(pty.Path());
  SerialLink link(chooser);
  EXPECT_EQ(link.ProbeInstrument(), 0u);
  EXPECT_TRUE(pty.ReadAll().empty()) << "a byte was sent";
  other.CloseInput();
  other.Wait();
  EXPECT_TRUE(port.Open(pty.Path())) << port.LastFailure().text;
}

TEST(SerialPortOpen, PermissionDeniedNamesTheGroupThatMayOpenIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to open the port as another user";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout";
  Pty pty;
  ASSERT_EQ(chown(pty.Path().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(pty.Path().c_str(), 0660), 0);
  const test::ChildResult child = test::RunInChild([&] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    SerialPort port;
    const bool opened = port.Open(pty.Path());
    return std::string(opened ? "opened|" : "") +
           std::string(platform::FailureName(port.LastFailure().kind)) + "|" + port.LastFailure().text;
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
  const std::string& text = child.text;
  EXPECT_TRUE(text.starts_with("permission-denied|")) << text;
  EXPECT_NE(text.find("group dialout"), std::string::npos) << text;
}

// The kernel's word on a device number, from its tables.
TEST(TtyClassification, OnlySerialLinesAndPseudoTerminalsPass) {
  const char* drivers =
      "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
      "/dev/console         /dev/console    5       1 system:console\n"
      "/dev/ptmx            /dev/ptmx       5       2 system\n"
      "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
      "usbserial            /dev/ttyUSB   188 0-511 serial\n"
      "acm                  /dev/ttyACM   166 0-255 serial\n"
      "serial               /dev/ttyS       4 64-111 serial\n"
      "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
      "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
      "unknown              /dev/tty        4 1-63 console\n";
  struct Case {
    unsigned major, minor;
    const char* subsystem;
    platform::TtyKind kind;
  };
  using K = platform::TtyKind;
  const Case cases[] = {
      {4, 64, "tty", K::SerialLine},      {4, 111, "tty", K::SerialLine},
      {188, 0, "tty", K::SerialLine},     {166, 3, "tty", K::SerialLine},
      {136, 7, "", K::PseudoTerminal},    {136, 1048575, "", K::PseudoTerminal},
      {5, 0, "tty", K::Refused},          {5, 1, "tty", K::Refused},
      {5, 2, "tty", K::Refused},          {4, 0, "tty", K::Refused},
      {4, 1, "tty", K::Refused},          {4, 63, "tty", K::Refused},
      {128, 0, "", K::NotATerminal},      {1, 3, "mem", K::NotATerminal},
      {10, 130, "misc", K::NotATerminal}, {4, 112, "tty", K::NotATerminal},
      {4, 64, "", K::NotATerminal},       {4, 64, "misc", K::NotATerminal},
      {250, 0, "", K::NotATerminal},
  };
  for (const Case& c : cases) {
    const platform::TtyVerdict verdict = platform::ClassifyTty(c.major, c.minor, drivers, c.subsystem);
    EXPECT_EQ(verdict.kind, c.kind) << c.major << ":" << c.minor << " " << c.subsystem << ": "
                                    << verdict.what;
    EXPECT_FALSE(verdict.what.empty());
  }
  EXPECT_EQ(platform::ClassifyTty(4, 64, "", "tty").kind, K::NotATerminal);
}

TEST(TerminalUsers, ReadsTheNameSessionTerminalAndFlagsOfAProcess) {
  platform::ProcessStat fields;
  ASSERT_TRUE(platform::ParseProcStat("4242 (bash) S 4200 4242 4242 34817 4300 4194560 0 0", &fields));
  EXPECT_EQ(fields.name, "bash");
  EXPECT_EQ(fields.session, 4242);
  EXPECT_EQ(fields.ttyNr, 34817u);  // 136:1
  EXPECT_EQ(fields.flags, 4194560u);
  // A command name may hold blanks and parentheses of its own.
  ASSERT_TRUE(platform::ParseProcStat("77 (a (b) c) S 1 77 70 1025 -1 2097216", &fields));
  EXPECT_EQ(fields.name, "a (b) c");
  EXPECT_EQ(fields.session, 70);
  EXPECT_EQ(fields.ttyNr, 1025u);
  EXPECT_EQ(fields.flags, 2097216u);
  EXPECT_FALSE(platform::ParseProcStat("77 (cut short) S 1 77 70 1025", &fields));
  EXPECT_FALSE(platform::ParseProcStat("77 (x) S 1 77 seventy 1025 -1 0", &fields));
  EXPECT_FALSE(platform::ParseProcStat("", &fields));
  // This process, on a pseudo-terminal that is nobody's controlling terminal.
  Pty pty;
  struct stat node {};
  ASSERT_EQ(stat(pty.Path().c_str(), &node), 0);
  const platform::TerminalUsers users = platform::UsersOfTerminal(node.st_rdev, minor(node.st_rdev));
  EXPECT_FALSE(users.failure) << users.failure.text;
  EXPECT_EQ(users.controllingPid, 0);
  EXPECT_TRUE(users.others.empty());  // this process holds both sides of it
}

// tty_nr as /proc/PID/stat prints it (a signed int) back to the device
// number: /dev/pts/256 and above need the high bits of the minor.
TEST(TerminalUsers, DecodesEveryMinorOfTheControllingTerminal) {
  struct Case {
    unsigned major, minor;
  };
  const Case cases[] = {{136, 0},    {136, 1},     {136, 255},    {136, 256},    {136, 4095},
                        {136, 4096}, {136, 65535}, {136, 524287}, {136, 524288}, {136, 1048575},
                        {4, 64},     {188, 511},   {204, 64},     {4095, 1}};
  for (const Case& c : cases) {
    // The kernel's encoding: minor bits 0-7, major, then the rest of the minor.
    const uint32_t encoded = (c.minor & 0xFF) | (c.major << 8) | ((c.minor & ~0xFFu) << 12);
    const std::string line = "9 (sh) S 1 9 9 " + std::to_string(static_cast<int32_t>(encoded)) + " 9 4194304";
    platform::ProcessStat fields;
    ASSERT_TRUE(platform::ParseProcStat(line, &fields)) << line;
    const dev_t device = platform::DecodeTtyNr(fields.ttyNr);
    EXPECT_EQ(major(device), c.major) << line;
    EXPECT_EQ(minor(device), c.minor) << line;
  }
}

// A /proc of the test's own: ROOT/PID/stat, and ROOT/PID/fd when the process
// has open files to show.
class FakeProc {
 public:
  FakeProc() : root_(std::filesystem::temp_directory_path() / ("vpo-proc-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~FakeProc() { std::filesystem::remove_all(root_); }
  std::string Root() const { return root_.string(); }
  std::filesystem::path Dir(long pid) const { return root_ / std::to_string(pid); }
  void Stat(long pid, const std::string& text) const {
    std::filesystem::create_directories(Dir(pid));
    std::ofstream(Dir(pid) / "stat") << text;
  }
  // A process whose controlling terminal is tty_nr `ttyNr` (0: none).
  void Process(long pid, unsigned long ttyNr, const char* name = "getty") const {
    Stat(pid, std::to_string(pid) + " (" + name + ") S 1 " + std::to_string(pid) + " " + std::to_string(pid) +
                  " " + std::to_string(ttyNr) + " " + std::to_string(pid) + " 4194560 0 0\n");
  }
  // `pid` has `target` open as descriptor `fd`.
  void Opens(long pid, int fd, const std::string& target) const {
    std::filesystem::create_directories(Dir(pid) / "fd");
    std::filesystem::create_symlink(target, Dir(pid) / "fd" / std::to_string(fd));
  }

 private:
  std::filesystem::path root_;
};

// Ports opened at the same moment share a look through /proc, but never one
// older than the open: a session that took the terminal a moment ago counts.
TEST(TerminalUsers, EachAskSeesTheProcessesAsTheyAreWhenItAsks) {
  FakeProc proc;
  const dev_t line = makedev(4, 65);  // ttyS1: tty_nr 1089
  proc.Process(4242, 1089);
  EXPECT_EQ(platform::UsersOfTerminal(line, -1, proc.Root()).controllingPid, 4242);
  proc.Process(4242, 0);
  EXPECT_EQ(platform::UsersOfTerminal(line, -1, proc.Root()).controllingPid, 0);
  proc.Process(4242, 1089);
  std::vector<std::thread> askers;
  std::atomic<int> owned{0};
  for (int i = 0; i < 16; ++i)
    askers.emplace_back(
        [&] { owned += platform::UsersOfTerminal(line, -1, proc.Root()).controllingSession == 4242; });
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(owned, 16);
  EXPECT_EQ(platform::UsersOfTerminal(makedev(4, 66), -1, proc.Root()).controllingPid, 0);
}

// Other processes that have the device open, by the device behind each
// descriptor, with their names; but not the one that holds the master of a
// pseudo-terminal: that is the far end of the line.
TEST(TerminalUsers, FindsTheOtherProcessesThatHaveTheDeviceOpen) {
  FakeProc proc;
  Pty pty, other;
  struct stat node {};
  ASSERT_EQ(stat(pty.Path().c_str(), &node), 0);
  proc.Process(100, 0, "cat");
  proc.Opens(100, 0, "/dev/null");
  proc.Opens(100, 3, pty.Path());
  proc.Opens(100, 4, "/proc/self/stat");  // not a device: not looked into
  proc.Process(200, 0, "picocom");
  proc.Opens(200, 5, other.Path());
  proc.Process(300, 0, "bash");  // no open files shown: another user's, or gone
  const platform::TerminalUsers users = platform::UsersOfTerminal(node.st_rdev, -1, proc.Root());
  ASSERT_FALSE(users.failure) << users.failure.text;
  ASSERT_EQ(users.others.size(), 1u);
  EXPECT_EQ(users.others[0].pid, 100);
  EXPECT_EQ(users.others[0].name, "cat");
  EXPECT_EQ(users.controllingPid, 0);
  EXPECT_EQ(users.unseen, "");
  // A pseudo-terminal's own master held by the same process: the far end
  // (the test's own master is on a descriptor of this process).
  proc.Opens(100, 5, "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pty.Master()));
  std::filesystem::create_directories(proc.Dir(100) / "fdinfo");
  std::ofstream(proc.Dir(100) / "fdinfo/5")
      << "pos:\t0\nflags:\t02\ntty-index:\t" << minor(node.st_rdev) << "\n";
  EXPECT_TRUE(platform::UsersOfTerminal(node.st_rdev, minor(node.st_rdev), proc.Root()).others.empty());
  // The master of another pseudo-terminal makes no far end of this one.
  std::ofstream(proc.Dir(100) / "fdinfo/5") << "tty-index:\t" << minor(node.st_rdev) + 1 << "\n";
  EXPECT_EQ(platform::UsersOfTerminal(node.st_rdev, minor(node.st_rdev), proc.Root()).others.size(), 1u);
}

// A look that cannot be completed gives a failure, never "nobody": the
// terminal could be anybody's.
TEST(TerminalUsers, AWalkThatCannotBeCompletedFails) {
  const dev_t line = makedev(4, 65);
  {
    SCOPED_TRACE("no /proc");
    const platform::TerminalUsers users = platform::UsersOfTerminal(line, -1, "/nonexistent/vpo-proc");
    EXPECT_EQ(users.failure.kind, FailureKind::CheckFailed);
    EXPECT_NE(users.failure.text.find("/nonexistent/vpo-proc: No such file or directory"), std::string::npos)
        << users.failure.text;
  }
  struct Case {
    const char* what;
    std::function<void(const FakeProc&)> make;
    const char* failure;
  };
  const Case cases[] = {
      {"a status line that is none", [](const FakeProc& p) { p.Stat(77, "77 (sh) S 1 77\n"); },
       "/77/stat: not the status line of a process"},
      {"an empty status", [](const FakeProc& p) { p.Stat(77, ""); },
       "/77/stat: not the status line of a process"},
      {"a status that cannot be read",
       [](const FakeProc& p) { std::filesystem::create_directories(p.Dir(77) / "stat"); },
       "/77/stat: Is a directory"},
      {"open files that cannot be listed",
       [](const FakeProc& p) {
         p.Process(77, 0);
         std::ofstream(p.Dir(77) / "fd") << "";
       },
       "/77/fd: Not a directory"},
      {"a descriptor that leads nowhere",
       [](const FakeProc& p) {
         p.Process(77, 0);
         p.Opens(77, 3, "3");  // a link to itself
       },
       "/77/fd/3: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProc proc;
    proc.Process(1, 0, "init");
    c.make(proc);
    const platform::TerminalUsers users = platform::UsersOfTerminal(line, -1, proc.Root());
    EXPECT_EQ(users.failure.kind, FailureKind::CheckFailed);
    EXPECT_NE(users.failure.text.find(proc.Root() + c.failure), std::string::npos) << users.failure.text;
  }
  // A process that has ended since it was listed is no failure: an entry
  // without its status file.
  FakeProc proc;
  std::filesystem::create_directories(proc.Dir(78));
  EXPECT_FALSE(platform::UsersOfTerminal(line, -1, proc.Root()).failure);
}

// Another user's open files are closed to a normal user: the look goes on
// without them and says so.
TEST(TerminalUsers, WhatANormalUserCannotSeeIsSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to look as another user";
  FakeProc proc;
  proc.Process(100, 0, "cat");
  proc.Opens(100, 3, "/dev/null");
  ASSERT_EQ(chmod((proc.Dir(100) / "fd").c_str(), 0700), 0);
  const auto look = [&] {
    const test::ChildResult child = test::RunInChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      const platform::TerminalUsers users = platform::UsersOfTerminal(makedev(4, 65), -1, proc.Root());
      return std::string(platform::FailureName(users.failure.kind)) + "|" + users.unseen;
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    return child.text;
  };
  const std::string closed =
      "the open files of 1 process could not be looked at (other users' processes, which only root may look "
      "into)";
  EXPECT_EQ(look(), "|" + closed);
  // /proc mounted so that other users' processes are not even listed.
  std::filesystem::create_directories(proc.Root() + "/self");
  std::ofstream(proc.Root() + "/self/mountinfo")
      << "21 1 0:20 / /sys rw,nosuid - sysfs sysfs rw\n"
      << "22 1 0:21 / " << proc.Root() << " rw,nosuid,nodev - proc proc rw,hidepid=invisible\n";
  EXPECT_EQ(look(),
            "|" + closed + "; /proc is mounted with hidepid=invisible, which hides other users' processes");
}

TEST(SerialPortOpen, RefusesWhatIsNotATerminalAndLeavesItUnchanged) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vpo-notty-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "file";
  std::ofstream(file) << "do not touch";
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto before = fs::last_write_time(file);

  for (const fs::path& path : {file, dir, fifo, fs::path("/dev/null"), dir / "missing"}) {
    SerialPort port;
    EXPECT_FALSE(port.Open(path.string())) << path;
    EXPECT_FALSE(port.IsOpen());
    // And through the link: the probe goes nowhere.
    FixedChooser chooser(path.string());
    SerialLink link(chooser);
    EXPECT_EQ(link.ProbeInstrument(), 0u) << path;
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "do not touch");
  EXPECT_EQ(fs::last_write_time(file), before);
  fs::remove_all(dir);
}

TEST(SerialPortOpen, AFailedOpenFailsEveryCallAtOnce) {
  SerialPort port;
  ASSERT_FALSE(port.Open("COMX"));
  uint8_t byte = 0x55;
  uint32_t count = 7;
  const auto start = Clock::now();
  EXPECT_FALSE(port.ReadByte(&byte, &count));
  EXPECT_EQ(count, 0u);
  count = 7;
  EXPECT_FALSE(port.WriteByte(&byte, &count));
  EXPECT_EQ(count, 0u);
  platform::SerialDcb dcb;
  platform::SerialTimeouts timeouts;
  EXPECT_FALSE(port.GetState(dcb));
  EXPECT_FALSE(port.SetState(dcb));
  EXPECT_FALSE(port.GetTimeouts(timeouts));
  EXPECT_LT(Clock::now() - start, 200ms);
}

TEST(SerialPortRead, TimesOutAfterTheMultiplierAndReturnsAByteAtOnce) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.Path()));
  platform::SerialDcb dcb;
  ASSERT_TRUE(port.GetState(dcb));
  ASSERT_TRUE(port.SetState(dcb));  // raw: no line editing holding the byte back
  platform::SerialTimeouts timeouts;
  ASSERT_TRUE(port.GetTimeouts(timeouts));
  timeouts.ReadTotalTimeoutMultiplier = 40;
  ASSERT_TRUE(port.SetTimeouts(timeouts));

  uint8_t byte = 0;
  uint32_t count = 9;
  auto start = Clock::now();
  EXPECT_TRUE(port.ReadByte(&byte, &count));
  const auto waited = Clock::now() - start;
  EXPECT_EQ(count, 0u);
  EXPECT_GE(waited, 39ms);
  EXPECT_LT(waited, 1s);

  pty.Write(0x00);
  EXPECT_TRUE(port.ReadByte(&byte, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(byte, 0x00);
}

TEST(SerialPortRead, AHangUpFailsAtOnce) {
  Pty pty(/*keepDeviceOpen=*/false);
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.Path()));
  platform::SerialTimeouts timeouts{};
  timeouts.ReadTotalTimeoutMultiplier = 1000;
  port.SetTimeouts(timeouts);
  pty.CloseMaster();
  uint8_t byte = 0;
  uint32_t count = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(port.ReadByte(&byte, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_LT(Clock::now() - start, 500ms);
}

// Port names to Linux devices, as pure functions: nothing is opened.
struct DeviceCase {
  const char* name;
  const char* device;  // "" when the name has no device
};

TEST(PortDevice, ComNamesAreTtySDevicesAndPathsStayAsTheyAre) {
  const DeviceCase cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM9", "/dev/ttyS8"},
      {"\\\\.\\COM10", "/dev/ttyS9"},
      {"\\\\.\\COM30", "/dev/ttyS29"},
      {"\\\\.\\COM255", "/dev/ttyS254"},
      {"com3", "/dev/ttyS2"},
      {"\\\\.\\COM4096", "/dev/ttyS4095"},
      {"COM4097", ""},
      {"COMX", ""},
      {"COM0", ""},
      {"COM\xF2", ""},
      {"/dev/ttyUSB3", "/dev/ttyUSB3"},
      {"/dev/pts/3", "/dev/pts/3"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SerialDevicePath(c.name), c.device) << c.name;
}

TEST(PortDevice, EveryListItemHasItsOwnDevice) {
  for (int index = 0; index < kComPortItemCount; ++index) {
    const std::string text = "COM" + std::to_string(index + 1);
    EXPECT_EQ(platform::SerialDevicePath(ComPortName(text, index).value),
              "/dev/ttyS" + std::to_string(index));
  }
}

TEST(PortDisplayName, ShowsThePortAndItsDevice) {
  EXPECT_EQ(PortDisplayName("\\\\.\\COM10"), "COM10 (/dev/ttyS9)");
  EXPECT_EQ(PortDisplayName("COM1"), "COM1 (/dev/ttyS0)");
  EXPECT_EQ(PortDisplayName("/dev/pts/4"), "/dev/pts/4");
  EXPECT_EQ(PortDisplayName("COM\xF2"), "COMт");
}

// What the link leaves on the terminal, from the state the port had before.
struct FlagCase {
  tcflag_t cflagOn;  // of CRTSCTS, CLOCAL, HUPCL: set before the open
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << ((c.cflagOn & CRTSCTS) ? "CRTSCTS " : "") << ((c.cflagOn & CLOCAL) ? "CLOCAL " : "")
      << ((c.cflagOn & HUPCL) ? "HUPCL" : "") << (c.cflagOn ? "" : "none");
}

class LinkSettingsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(LinkSettingsTest, KeepsHardwareFlowControlAndModemFlagsTurnsTheRestRaw) {
  constexpr tcflag_t kKept = CRTSCTS | CLOCAL | HUPCL;
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Device(), &before), 0);
  before.c_cflag = (before.c_cflag & ~kKept) | GetParam().cflagOn;
  before.c_iflag |= IXON | IXOFF | IXANY | ICRNL;
  cfsetspeed(&before, B115200);
  before.c_cflag |= CSTOPB;
  ASSERT_EQ(tcsetattr(pty.Device(), TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(pty.Device(), &before), 0);
  ASSERT_EQ(before.c_cflag & kKept, GetParam().cflagOn) << "the terminal did not take the flags";

  FixedChooser chooser(pty.Path());
  SerialLink link(chooser);
  link.OpenComPort();
  ASSERT_TRUE(link.FComHandle.IsOpen());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Device(), &after), 0);

  EXPECT_EQ(after.c_cflag & kKept, GetParam().cflagOn);
  EXPECT_EQ(cfgetospeed(&after), B9600);
  EXPECT_EQ(cfgetispeed(&after), B9600);
  EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(after.c_iflag & (IXON | IXOFF | IXANY), 0u) << "software flow control left on";
  EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(after.c_oflag & OPOST, 0u);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

  EXPECT_EQ(link.FDcb.BaudRate, 9600u);
  EXPECT_EQ(link.FDcb.ByteSize, 8);
  EXPECT_EQ(link.FTimeouts.ReadTotalTimeoutMultiplier, 40u);
  EXPECT_EQ(link.FTimeouts.ReadTotalTimeoutConstant, 0u);
}

INSTANTIATE_TEST_SUITE_P(Flags, LinkSettingsTest,
                         ::testing::Values(FlagCase{0}, FlagCase{CRTSCTS}, FlagCase{CLOCAL}, FlagCase{HUPCL},
                                           FlagCase{CRTSCTS | CLOCAL | HUPCL}));

TEST(LinkSettings, ControlBytesCrossUnchangedBothWaysOnAFreshTerminal) {
  // A fresh pseudo-terminal has the kernel's defaults: canonical mode, echo,
  // signals, CR/LF translation, XON/XOFF. None of it may touch data bytes.
  Pty pty;
  FixedChooser chooser(pty.Path());
  SerialLink link(chooser);
  link.OpenComPort();
  ASSERT_TRUE(link.FComHandle.IsOpen());
  const uint8_t bytes[] = {0x0A, 0x0D, 0x11, 0x13, 0x00, 0x03, 0x04, 0x1A, 0x1C, 0x7F, 0xFF};

  for (uint8_t b : bytes) link.SendByte(b);
  EXPECT_EQ(pty.ReadAll(), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));

  for (uint8_t b : bytes) {
    pty.Write(b);
    EXPECT_EQ(link.WaitByte(), b);
  }
  EXPECT_TRUE(pty.ReadAll().empty()) << "the terminal echoed received bytes";
}

}  // namespace
}  // namespace vpo
