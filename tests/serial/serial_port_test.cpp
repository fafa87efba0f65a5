// The serial port on Linux and the settings that the link gives it, over
// pseudo-terminals.
#include "platform/serial/serial_port.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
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
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "links/serial_link.h"
#include "links/serial_port_names.h"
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

TEST(SerialPortExclusive, ASignalThatEndsTheProgramGivesThePortBack) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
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
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A session of its own with the terminal as its controlling terminal, as
  // a shell has its /dev/pts/N.
  const pid_t session = fork();
  if (session == 0) {
    if (setsid() < 0 || ioctl(pty.Device(), TIOCSCTTY, 0) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  {
    SerialPort port;
    EXPECT_FALSE(port.Open(pty.Path()));
    EXPECT_EQ(port.LastFailure().kind, FailureKind::NotASerialPort);
    EXPECT_NE(port.LastFailure().text.find("controlling terminal of session " + std::to_string(session)),
              std::string::npos)
        << port.LastFailure().text;
  }
  kill(session, SIGKILL);
  waitpid(session, nullptr, 0);
  SerialPort port;  // no session has it now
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

TEST(TtyClassification, ReadsTheSessionAndTerminalOfAProcess) {
  long session = 0;
  unsigned long tty = 0;
  ASSERT_TRUE(platform::ParseProcStat("4242 (bash) S 4200 4242 4242 34817 4300 4194560 0 0", &session, &tty));
  EXPECT_EQ(session, 4242);
  EXPECT_EQ(tty, 34817u);  // 136:1
  // A command name may hold blanks and parentheses of its own.
  ASSERT_TRUE(platform::ParseProcStat("77 (a (b) c) S 1 77 70 1025 -1", &session, &tty));
  EXPECT_EQ(session, 70);
  EXPECT_EQ(tty, 1025u);
  EXPECT_FALSE(platform::ParseProcStat("77 (cut short) S 1", &session, &tty));
  EXPECT_FALSE(platform::ParseProcStat("", &session, &tty));
  // This process, on a pseudo-terminal that is nobody's controlling terminal.
  Pty pty;
  struct stat node {};
  ASSERT_EQ(stat(pty.Path().c_str(), &node), 0);
  EXPECT_EQ(platform::ControllingProcessOf(node.st_rdev).pid, 0);
}

// Ports opened at the same moment share a look through /proc, but never one
// older than the open: a session that took the terminal a moment ago counts.
TEST(TtyClassification, EachAskSeesTheProcessesAsTheyAreWhenItAsks) {
  namespace fs = std::filesystem;
  const fs::path proc = fs::temp_directory_path() / ("vpo-proc-" + std::to_string(getpid()));
  fs::create_directories(proc / "4242");
  const auto owns = [&](unsigned long ttyNr) {
    std::ofstream(proc / "4242/stat") << "4242 (getty) S 1 4242 4242 " << ttyNr << " 4242 4194560 0 0\n";
  };
  const dev_t line = makedev(4, 65);  // ttyS1: tty_nr 1089
  owns(1089);
  EXPECT_EQ(platform::ControllingProcessOf(line, proc.string()).pid, 4242);
  owns(0);
  EXPECT_EQ(platform::ControllingProcessOf(line, proc.string()).pid, 0);
  owns(1089);
  std::vector<std::thread> askers;
  std::atomic<int> owned{0};
  for (int i = 0; i < 16; ++i)
    askers.emplace_back(
        [&] { owned += platform::ControllingProcessOf(line, proc.string()).session == 4242; });
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(owned, 16);
  EXPECT_EQ(platform::ControllingProcessOf(makedev(4, 66), proc.string()).pid, 0);
  fs::remove_all(proc);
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
