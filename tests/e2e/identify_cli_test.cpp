// vpo-identify as a script would use it: rows, JSON and the exit status,
// against the simulator or the test itself on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "instrument_simulator.h"
#include "platform/serial/serial_port.h"
#include "support/child_process.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using vpo::test::ChildProcess;
using vpo::test::CliRun;
using vpo::test::Exclusive;
using vpo::test::Pty;
using vpo::test::Slurp;
using vpo::test::TempFile;

// Runs vpo-identify with `args` through the shell, behind `prefix` (a
// command that starts it, such as a test bed).
CliRun Identify(const std::string& args, const std::string& prefix = {}) {
  return vpo::test::RunCli(VPO_IDENTIFY, args, prefix);
}

class IdentifyCli : public testing::Test {
 protected:
  void SetUp() override { sim_.SetWord(82, 1234); }
  void Serve(vpo::sim::Mode mode = vpo::sim::Mode::Normal) {
    sim_.SetMode(mode);
    sim_.Start();
  }
  std::string Port() const { return "'" + sim_.Path() + "'"; }

  vpo::sim::InstrumentSimulator sim_;
};

TEST_F(IdentifyCli, PrintsTheThreeRowsOfAnInstrumentOnTheSerialPort) {
  Serve();
  const CliRun run = Identify("--port " + Port());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Модель прибора: ЗЕЛ-ВРТ/1234\n"
            "Номер версии ПО: V10.20\n"
            "Цифровой идентификатор ПО: 365855C93D425F2EAA3A55EEB4813D26\n");
}

TEST_F(IdentifyCli, JsonNamesTheLinkThatFoundIt) {
  sim_.SetWord(82, 65535);
  Serve();
  const CliRun run = Identify("--json --port=" + Port());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"found\": true, \"link\": \"serial\", \"model\": \"ЗЕЛ-ВРТ/65535\", \"version\": \"V10.20\", "
            "\"digitalId\": \"365855C93D425F2EAA3A55EEB4813D26\"}\n");
}

TEST_F(IdentifyCli, SilentPortIsNotFound) {
  Serve(vpo::sim::Mode::Silent);
  CliRun run = Identify("--port " + Port());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "Модель прибора:  \nНомер версии ПО:  \nЦифровой идентификатор ПО:  \n");

  run = Identify("--json --port " + Port());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.out,
      "{\"found\": false, \"link\": null, \"model\": \" \", \"version\": \" \", \"digitalId\": \" \"}\n");
}

TEST_F(IdentifyCli, InstrumentFallingSilentIsAnErrorWithoutRows) {
  Serve(vpo::sim::Mode::MuteAfterProbe);
  const CliRun run = Identify("--port " + Port());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("перестал отвечать"), std::string::npos) << run.err;
}

TEST(IdentifyCliUsage, BadInputIsAnErrorWithStatus2) {
  struct Case {
    const char* args;
    const char* inError;
  };
  // Only exact port names: a text that the port box would take some other
  // way opens nothing here.
  for (const Case& c : {Case{"--port CO", "--port \"CO\" names no port"}, Case{"--port ''", "names no port"},
                        Case{"--port 'COM12 '", "--port \"COM12 \" names no port"},
                        Case{"--port COM1x", "names no port"}, Case{"--port xyz1", "names no port"},
                        Case{"--port abc5", "names no port"}, Case{"--port COM99999999999", "names no port"},
                        Case{"--port \"$(printf 'COM\\033[2J')\"", "--port \"COM^[[2J\" names no port"},
                        Case{"--bogus", "unknown option --bogus"}, Case{"--port", "--port needs a value"}}) {
    const CliRun run = Identify(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_NE(run.err.find(c.inError), std::string::npos) << c.args << ": " << run.err;
  }
}

TEST(IdentifyCliUsage, HelpAndVersionArePrintedWithStatus0) {
  CliRun run = Identify("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage: vpo-identify [--port PORT] [--json] [--listing] [--verbose]"),
            std::string::npos);
  EXPECT_NE(run.out.find("--version"), std::string::npos);
  // This system's port forms, device paths among them; the Windows console's
  // code pages are no concern here.
  EXPECT_NE(run.out.find("or a device path such as /dev/ttyUSB0"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("code page"), std::string::npos) << run.out;
  run = Identify("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "vpo-identify " VPO_VERSION "\n");
}

// A script must never take a failed write for success.
TEST(IdentifyCliOutput, AnOutputThatCannotBeWrittenIsAnError) {
  vpo::sim::InstrumentSimulator sim;
  sim.Start();
  for (const std::string& args : {std::string("--help"), std::string("--version"),
                                  "--port '" + sim.Path() + "'", "--json --port '" + sim.Path() + "'"}) {
    const CliRun run = Identify(args + " >/dev/full");
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("cannot write the output: No space left on device"), std::string::npos) << run.err;
  }
  // A pipe whose reader has gone: an error, not the end by SIGPIPE.
  for (const std::string& args : {std::string("--help"), "--port=" + sim.Path()}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(VPO_IDENTIFY, VPO_IDENTIFY, args.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args << ": status " << status;
  }
}

}  // namespace

namespace {

// What the verbose run said about the serial link, and what --json noted.
TEST_F(IdentifyCli, VerboseNamesABusyPortAndJsonNotesIt) {
  Serve();
  vpo::platform::SerialPort holder;  // another program has the port
  ASSERT_TRUE(holder.Open(sim_.Path()));
  CliRun run = Identify("--verbose --port " + Port());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("vpo-identify: serial: " + sim_.Path() +
                         ": not opened: the port is busy (held by another program)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("vpo-identify: ftdi: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vpo-identify: hid: "), std::string::npos) << run.err;

  run = Identify("--json --port " + Port());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\"found\": false, \"link\": null, \"model\": \" \", \"version\": \" \", "
                         "\"digitalId\": \" \", \"notes\": [{\"link\": \"serial\", \"reason\": \"busy\", "
                         "\"text\": \"" +
                         sim_.Path() + ": the port is busy (held by another program)\"}"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(IdentifyCli, VerboseTellsWhatEachLinkDid) {
  Serve();
  const CliRun run = Identify("--verbose --port " + Port());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("vpo-identify: serial: " + sim_.Path() + ": found the instrument\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("vpo-identify: hid: not asked\n"), std::string::npos) << run.err;
}

// Reads bytes from the master until `byte` has come; false after `timeout`.
bool WaitForHostByte(const Pty& pty, uint8_t byte, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (uint8_t b : pty.ReadAll(20))
      if (b == byte) return true;
  }
  return false;
}

TEST(IdentifyCliSignals, InterruptedInTheWordReadItGivesThePortBack) {
  // The test plays an instrument that answers the probe and then falls
  // silent; Ctrl+C comes while the word read waits.
  Pty pty;
  const std::string errPath = TempFile("identify_sigint_stderr");
  ChildProcess identify({VPO_IDENTIFY, "--port", pty.Path()}, errPath);
  ASSERT_TRUE(WaitForHostByte(pty, 0x37, 10s)) << "no probe";
  pty.Write(0x06);
  ASSERT_TRUE(WaitForHostByte(pty, 0x03, 5s)) << "no word read";
  ASSERT_TRUE(Exclusive(pty.Device()));
  identify.Signal(SIGINT);
  const int status = identify.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(Exclusive(pty.Device()));
  EXPECT_TRUE(vpo::test::NormalUserCanOpen(pty.Path()));
  unlink(errPath.c_str());
}

// A terminal that the caller controls, given as the port from a background
// job of a shell-like session: nothing is written to it, its settings stay,
// and the job is not stopped for touching its terminal.
TEST(IdentifyCliTerminals, TheCallersOwnTerminalIsLeftExactlyAsItWas) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Device(), &before), 0);
  for (const std::string& port : {std::string("/dev/tty"), pty.Path()}) {
    SCOPED_TRACE(port);
    const std::string errPath = TempFile("identify_tty_stderr");
    const pid_t session = fork();
    if (session == 0) {
      // A session with the pseudo-terminal as its controlling terminal, and
      // vpo-identify started in a process group of its own, in the background.
      if (setsid() < 0 || ioctl(pty.Device(), TIOCSCTTY, 0) != 0) _exit(120);
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(VPO_IDENTIFY, VPO_IDENTIFY, "--verbose", "--port", port.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      waitpid(job, &status, WUNTRACED);
      if (WIFSTOPPED(status)) {
        kill(job, SIGKILL);
        _exit(121);
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
    }
    int status = 0;
    waitpid(session, &status, 0);
    const std::string err = Slurp(errPath);
    unlink(errPath.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 121) << "stopped for touching its terminal";
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find(": not opened: not a serial port ("), std::string::npos) << err;
    EXPECT_TRUE(pty.ReadAll().empty()) << "something was written to the terminal";
    termios after{};
    ASSERT_EQ(tcgetattr(pty.Device(), &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the terminal's settings changed";
  }
}

// The system calls prove it: devices that are no serial line are refused
// before anything opens them.
TEST(IdentifyCliTerminals, DevicesThatAreNoSerialLineAreNeverOpened) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  for (const char* device : {"/dev/zero", "/dev/null", "/dev/ptmx", "/dev/tty", "/dev/console"}) {
    SCOPED_TRACE(device);
    const std::string trace = TempFile("identify_strace");
    const CliRun run = Identify(std::string("--verbose --port ") + device,
                                "strace -f -e trace=open,openat,openat2,creat -o " + trace + " ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(": not opened: not a serial port ("), std::string::npos) << run.err;
    const std::string calls = Slurp(trace);
    unlink(trace.c_str());
    ASSERT_NE(calls.find("openat("), std::string::npos) << "strace saw no opens at all: " << calls;
    EXPECT_EQ(calls.find(std::string("\"") + device + "\""), std::string::npos) << calls;
  }
}

// Device strings go to a terminal with their control characters shown, not
// obeyed; JSON escapes them.
TEST(IdentifyCliTerminals, ControlCharactersInDeviceStringsAreShownNotSent) {
  const std::string testbed =
      std::string(UMOCKDEV_RUN) + " -d " + E2E_DATA_DIR + "/ftdi_escape_sequences.umockdev -- ";
  CliRun run = Identify("--listing --port /dev/vpo-no-such-port", testbed);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Модель прибора: ЗЕЛ-ВРТ/12^[[2J34");
  EXPECT_EQ(run.err, "0\n12^[[2J34\nZEL-VRT ^[]0;title^G USB\n");
  run = Identify("--json --port /dev/vpo-no-such-port", testbed);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"model\": \"ЗЕЛ-ВРТ/12\\u001b[2J34\""), std::string::npos) << run.out;
}

}  // namespace
