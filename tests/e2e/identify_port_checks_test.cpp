// What vpo-identify finds out about a port before it opens it, end to end:
// the port that carries the system console (a mount namespace whose
// /dev/ttyS0 is a pseudo-terminal while the test's sysfs and /proc say
// console), a port that another program has open or has locked, and a
// session's terminal when descriptors are short. Each time the pseudo-
// terminal shows that no byte was sent. Never a real port.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "instrument_simulator.h"
#include "private_system.h"
#include "support/child_process.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using vpo::sim::InstrumentSimulator;
using vpo::test::ChildProcess;
using vpo::test::CliRun;
using vpo::test::Pty;
using vpo::test::SystemTree;

constexpr const char* kIdentifier = "365855C93D425F2EAA3A55EEB4813D26";

std::string Row(const std::string& where, const std::string& number) {
  return "serial\t" + where + "\tЗЕЛ-ВРТ/" + number + "\tV10.20\t" + kIdentifier + "\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The first UART carries the kernel's console, as on a server or a virtual
// machine, however the system says so: COM1 is not opened, and --all leaves
// it out, saying why.
TEST(PortChecks, ThePortThatCarriesTheSystemConsoleIsNeverOpened) {
  struct Case {
    const char* what;
    const char* file;  // under the tree: proc/..., class-tty/...
    const char* text;
  };
  const Case cases[] = {
      {"the kernel command line", "proc/cmdline", "ro quiet console=tty0 console=ttyS0,115200n8\n"},
      {"the consoles in use", "proc/consoles", "ttyS0                -W- (EC  p a)    4:64\n"},
      {"the consoles that sysfs lists", "class-tty/console/active", "tty0 ttyS0\n"},
      {"the serial core's flag", "devices/ttyS0/tty/ttyS0/console", "Y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SystemTree tree("vpo-console");
    Pty uart;
    InstrumentSimulator adapter;
    adapter.SetWord(82, 7);
    adapter.Start();
    tree.Terminal("ttyS0", uart.Path(), true, "4");
    tree.Terminal("ttyUSB0", adapter.Path(), true);
    tree.Terminal("console", "/dev/null", false);
    std::ofstream(tree.Root() / c.file) << c.text;

    const std::optional<CliRun> one =
        vpo::test::RunInPrivateSystem(tree.System(), {VPO_IDENTIFY, "--verbose"});
    if (!one) GTEST_SKIP() << "no mount namespace can be had here";
    EXPECT_EQ(one->status, 1) << one->err;
    EXPECT_TRUE(
        Contains(one->err, "serial: COM1 (/dev/ttyS0): not opened: the port carries the system console ("))
        << one->err;

    const std::optional<CliRun> all =
        vpo::test::RunInPrivateSystem(tree.System(), {VPO_IDENTIFY, "--all", "--verbose"});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->status, 0) << all->err;
    EXPECT_EQ(all->out, Row("/dev/ttyUSB0", "7"));
    EXPECT_TRUE(Contains(all->err, "serial: /dev/ttyS0: skipped: the port carries the system console ("))
        << all->err;
    EXPECT_TRUE(uart.ReadAll().empty()) << "a byte reached the console";
    termios settings{};
    ASSERT_EQ(tcgetattr(uart.Device(), &settings), 0);
    EXPECT_NE(settings.c_lflag & ICANON, 0u) << "the console was made raw";
  }
}

// A terminal program that opened the port without taking it for itself is
// using it: busy, with its name and process, and nothing is sent.
TEST(PortChecks, APortThatAnotherProgramHasOpenIsBusyAndGetsNoByte) {
  Pty pty;
  ChildProcess other({"/bin/sh", "-c", "exec 3<>\"$0\"; echo held; read -r line", pty.Path()});
  ASSERT_TRUE(other.WaitForLine("held", 5s));
  const CliRun run = vpo::test::RunCli(VPO_IDENTIFY, "--verbose --json --port '" + pty.Path() + "'");
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string why = "the port is busy (open in sh, process " + std::to_string(other.Pid()) + ")";
  EXPECT_TRUE(Contains(run.err, "serial: " + pty.Path() + ": not opened: " + why + "\n")) << run.err;
  EXPECT_TRUE(Contains(
      run.out, "{\"link\": \"serial\", \"reason\": \"busy\", \"text\": \"" + pty.Path() + ": " + why + "\"}"))
      << run.out;
  EXPECT_TRUE(pty.ReadAll().empty()) << "a byte was sent";
}

// A normal user cannot look into other users' processes: one of them may
// have the port open unseen. The port is used, and --verbose says so.
TEST(PortChecks, WhatCouldNotBeSeenIsSaid) {
  InstrumentSimulator sim;
  sim.SetWord(82, 5);
  sim.Start();
  std::string asNormalUser;
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(sim.Path().c_str(), 0666), 0);
    asNormalUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const CliRun run = vpo::test::RunCli(VPO_IDENTIFY, "--verbose --port '" + sim.Path() + "'", asNormalUser);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "vpo-identify: serial: " + sim.Path() + ": found the instrument\n"))
      << run.err;
  EXPECT_TRUE(
      Contains(run.err, "vpo-identify: serial: " + sim.Path() +
                            ": note: a program that has the port open may not have been seen: the open "
                            "files of "))
      << run.err;
}

// UUCP lock files, as minicom and picocom leave them: a live process's lock
// makes the port busy, in ASCII or binary; a stale one is ignored (and left).
TEST(PortChecks, ALockFileOfALiveProgramMakesThePortBusy) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const int live = getpid();
  char binary[sizeof live];
  std::memcpy(binary, &live, sizeof live);
  struct Case {
    const char* what;
    std::string content;
    bool busy;
  };
  const Case cases[] = {
      {"ASCII, live", "      " + std::to_string(live) + "\n", true},
      {"binary, live", std::string(binary, sizeof binary), true},
      {"ASCII, ended", "      " + std::to_string(ended) + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SystemTree tree("vpo-lock");
    InstrumentSimulator adapter;
    adapter.SetWord(82, 9);
    adapter.Start();
    tree.Terminal("ttyUSB0", adapter.Path(), true);
    const std::filesystem::path lock = tree.Root() / "lock/LCK..ttyUSB0";
    std::ofstream(lock, std::ios::binary) << c.content;

    const std::optional<CliRun> run = vpo::test::RunInPrivateSystem(
        tree.System(/*ownLocks=*/true), {VPO_IDENTIFY, "--verbose", "--port", "/dev/ttyUSB0"});
    if (!run) GTEST_SKIP() << "no mount namespace can be had here";
    if (c.busy) {
      EXPECT_EQ(run->status, 1) << run->err;
      EXPECT_TRUE(Contains(run->err, "not opened: the port is busy (locked by "));
      EXPECT_TRUE(Contains(run->err, "process " + std::to_string(live) + ", in ")) << run->err;
      EXPECT_TRUE(Contains(run->err, "/LCK..ttyUSB0)\n")) << run->err;
      EXPECT_TRUE(adapter.HostBytes().empty()) << "a byte was sent";
    } else {
      EXPECT_EQ(run->status, 0) << run->err;
      EXPECT_TRUE(std::filesystem::exists(lock)) << "another program's lock file was removed";
    }
  }
}

// A shell's terminal given as the port while descriptors are short: the
// look for its session cannot always be completed, and the terminal is
// refused all the same. Nothing reaches it, and it stays as it was.
TEST(PortChecks, ASessionsTerminalGetsNoByteAtAnyDescriptorLimit) {
  Pty pty;
  vpo::test::TerminalSession session(pty.Device());
  ASSERT_GT(session.Pid(), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Device(), &before), 0);
  for (int limit = 4; limit <= 16; ++limit) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
    const std::string n = std::to_string(limit);
    const CliRun run = vpo::test::RunCli(VPO_IDENTIFY, "--verbose --port '" + pty.Path() + "'",
                                         "prlimit --nofile=" + n + ":" + n + " ");
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_TRUE(pty.ReadAll().empty()) << "a byte reached the session's terminal";
    termios after{};
    ASSERT_EQ(tcgetattr(pty.Device(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  }
}

}  // namespace
