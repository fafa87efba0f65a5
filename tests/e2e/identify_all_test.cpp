// vpo-identify --all on a bench of pseudo-terminals: simulators in every
// mode among silent and busy ports, umockdev trees with several instruments
// on the FTDI list and on HID, and the ports found without --port in a /dev
// and a sysfs of the test's own. Never a real port.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "instrument_simulator.h"
#include "platform/serial/serial_port.h"
#include "private_system.h"
#include "support/child_process.h"
#include "support/port_release.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using vpo::sim::InstrumentSimulator;
using vpo::sim::Mode;
using vpo::test::ChildProcess;
using vpo::test::CliRun;
using vpo::test::Exclusive;
using vpo::test::Pty;
namespace fs = std::filesystem;

constexpr const char* kIdentifier = "365855C93D425F2EAA3A55EEB4813D26";

CliRun IdentifyAll(const std::string& args, const std::string& prefix = {}) {
  return vpo::test::RunCli(VPO_IDENTIFY, "--all " + args, prefix);
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The row that --all prints for an instrument.
std::string Row(const std::string& link, const std::string& where, const std::string& number) {
  return link + "\t" + where + "\tЗЕЛ-ВРТ/" + number + "\tV10.20\t" + kIdentifier + "\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The bytes that one identification over the serial link sends: the probe,
// then the sixteen-character word read of which the host sends eight.
constexpr size_t kHostBytesPerInstrument = 1 + 8;

// The simulator got one identification's bytes. The program has ended by
// now, but its last bytes may still be on their way to the simulator.
void ExpectAskedOnce(const InstrumentSimulator& sim) {
  EXPECT_TRUE(sim.WaitForHostBytes(kHostBytesPerInstrument, 5s)) << sim.Path();
  EXPECT_EQ(sim.HostBytes().size(), kHostBytesPerInstrument) << sim.Path();
}

// A bench: ports in the order they are given, each a simulator or a bare
// pseudo-terminal that nothing answers on.
class Bench : public testing::Test {
 protected:
  InstrumentSimulator& Simulator(Mode mode, uint16_t word = 1234, bool lineTiming = false) {
    auto sim = std::make_unique<InstrumentSimulator>();
    sim->SetWord(82, word);
    sim->SetMode(mode);
    sim->SetLineTiming(lineTiming);
    sim->Start();
    ports_.push_back(sim->Path());
    sims_.push_back(std::move(sim));
    return *sims_.back();
  }
  Pty& Silent() {
    ptys_.push_back(std::make_unique<Pty>());
    ports_.push_back(ptys_.back()->Path());
    return *ptys_.back();
  }
  std::string PortArgs() const {
    std::string args;
    for (const std::string& port : ports_) args += " --port " + Quoted(port);
    return args;
  }
  // No port is left held: each opens again, for exclusive use.
  void ExpectEveryPortFree() const {
    for (const auto& pty : ptys_) EXPECT_FALSE(Exclusive(pty->Device())) << pty->Path();
    for (const auto& sim : sims_) {
      vpo::platform::SerialPort port;
      EXPECT_TRUE(port.Open(sim->Path())) << sim->Path() << ": " << port.LastFailure().text;
    }
  }

  std::vector<std::unique_ptr<InstrumentSimulator>> sims_;
  std::vector<std::unique_ptr<Pty>> ptys_;
  std::vector<std::string> ports_;
};

TEST_F(Bench, EveryInstrumentOnceWithItsOwnNumberWhateverTheOtherPortsDo) {
  InstrumentSimulator& first = Simulator(Mode::Normal, 1111);
  Pty& quiet = Silent();
  InstrumentSimulator& timed = Simulator(Mode::Normal, 2222, true);
  Simulator(Mode::Silent);
  Pty& busy = Silent();
  vpo::platform::SerialPort holder;  // another program has this one
  ASSERT_TRUE(holder.Open(busy.Path()));
  Simulator(Mode::MuteAfterProbe);
  Simulator(Mode::Echo);
  InstrumentSimulator& hangup = Simulator(Mode::Hangup);
  const std::string hangupPort = hangup.Path();
  InstrumentSimulator& last = Simulator(Mode::Normal, 0);
  InstrumentSimulator& noise = Simulator(Mode::Noise);

  const CliRun run = IdentifyAll("--verbose" + PortArgs());

  EXPECT_EQ(run.status, 0) << run.err;
  // In the order of the ports; the noise simulator's answers look like an
  // instrument's, and the protocol checks none of their values.
  const std::string expected =
      Row("serial", ports_[0], "1111") + Row("serial", ports_[2], "2222") + Row("serial", ports_[8], "0");
  ASSERT_TRUE(run.out.starts_with(expected)) << run.out;
  EXPECT_TRUE(run.out.substr(expected.size()).starts_with("serial\t" + ports_[9] + "\tЗЕЛ-ВРТ/")) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;

  const auto said = [&](size_t port, const std::string& outcome) {
    const std::string line = "vpo-identify: serial: " + ports_[port] + ": " + outcome;
    EXPECT_TRUE(Contains(run.err, line)) << line << "\n" << run.err;
  };
  said(0, "found the instrument\n");
  said(1, "no answer to the probe\n");
  said(3, "no answer to the probe\n");
  said(4, "not opened: the port is busy (held by another program)\n");
  said(5, "answered the probe, then the word read failed: ");
  said(6, "answered the probe, then the word read failed: ");
  EXPECT_TRUE(Contains(
      run.err, "vpo-identify: serial: " + hangupPort + ": answered the probe, then the word read failed: "))
      << run.err;

  // Each instrument was asked once; the busy port was not probed at all.
  for (InstrumentSimulator* sim : {&first, &timed, &last}) ExpectAskedOnce(*sim);
  EXPECT_TRUE(quiet.ReadAll().size() == 1) << "one probe byte";
  EXPECT_TRUE(busy.ReadAll().empty()) << "the busy port was probed";
  EXPECT_GE(noise.HostBytes().size(), 1u);
  holder.Close();
  ExpectEveryPortFree();
}

TEST_F(Bench, JsonIsOneArrayAndOnlyWhatTheOutputLeavesOutGoesToStandardError) {
  Simulator(Mode::Normal, 4321);
  Simulator(Mode::MuteAfterProbe);
  Silent();
  CliRun run = IdentifyAll("--json" + PortArgs());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[{\"found\": true, \"link\": \"serial\", \"where\": \"" + ports_[0] +
                         "\", \"model\": \"ЗЕЛ-ВРТ/4321\", \"version\": \"V10.20\", \"digitalId\": \"" +
                         kIdentifier + "\"}]\n");
  // The instrument that answered and fell silent is named; the quiet ports
  // and the other links are not, without --verbose.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(Contains(
      run.err, "vpo-identify: serial: " + ports_[1] + ": answered the probe, then the word read failed"))
      << run.err;

  run = IdentifyAll("--json --port " + Quoted(ports_[2]));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "[]\n");
  EXPECT_EQ(run.err, "");
  run = IdentifyAll("--port " + Quoted(ports_[2]));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
}

// End to end; which names are one port is decided by PortsToProbe, tested
// on its own (tests/identification).
TEST_F(Bench, APortNamedTwiceIsProbedOnceAndAnExcludedPortNotAtAll) {
  InstrumentSimulator& sim = Simulator(Mode::Normal, 7);
  InstrumentSimulator& excluded = Simulator(Mode::Normal, 8);
  const fs::path link = fs::path(testing::TempDir()) / ("vpo-all-link-" + std::to_string(getpid()));
  fs::remove(link);
  fs::create_symlink(sim.Path(), link);
  const CliRun run =
      IdentifyAll("--port " + Quoted(sim.Path()) + " --port " + Quoted(link.string()) + " --port " +
                  Quoted(excluded.Path()) + " --exclude " + Quoted(excluded.Path()));
  fs::remove(link);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Row("serial", sim.Path(), "7"));
  ExpectAskedOnce(sim);
  EXPECT_TRUE(excluded.HostBytes().empty());
}

TEST(IdentifyAllUsage, PortTextsAreCheckedBeforeAnythingIsOpened) {
  struct Case {
    const char* args;
    const char* inError;
  };
  for (const Case& c : {Case{"--all --port CO", "--port \"CO\" names no port"},
                        Case{"--all --port COM1 --port 'COM12 '", "--port \"COM12 \" names no port"},
                        Case{"--all --exclude abc5", "--exclude \"abc5\" names no port"},
                        Case{"--all --exclude", "--exclude needs a value"},
                        Case{"--exclude COM1 --port /dev/vpo-no-such-port", "--exclude needs --all"}}) {
    const CliRun run = vpo::test::RunCli(VPO_IDENTIFY, c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_TRUE(Contains(run.err, c.inError)) << c.args << ": " << run.err;
  }
}

// Answers every probe byte on its ports and nothing else, as instruments
// that fall silent after the probe; notes which ports have begun a word read.
class ProbeAnswerer {
 public:
  explicit ProbeAnswerer(const std::vector<std::unique_ptr<Pty>>& ptys)
      : ptys_(ptys), reading_(ptys.size()), thread_([this] { Serve(); }) {}
  ~ProbeAnswerer() {
    stop_ = true;
    thread_.join();
  }
  bool AllReading(std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (std::all_of(reading_.begin(), reading_.end(), [](const std::atomic<bool>& r) { return r.load(); }))
        return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  void Serve() {
    while (!stop_) {
      for (size_t i = 0; i < ptys_.size(); ++i) {
        for (uint8_t byte : ptys_[i]->ReadAll(0)) {
          if (byte == 0x37) ptys_[i]->Write(0x06);
          if (byte == 0x03) reading_[i] = true;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  const std::vector<std::unique_ptr<Pty>>& ptys_;
  std::vector<std::atomic<bool>> reading_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(IdentifyAllSignals, AnInterruptGivesBackEveryPortHeldAtThatMoment) {
  constexpr int kPorts = 16;
  std::vector<std::unique_ptr<Pty>> ptys;
  std::vector<std::string> argv = {VPO_IDENTIFY, "--all"};
  for (int i = 0; i < kPorts; ++i) {
    ptys.push_back(std::make_unique<Pty>());
    argv.insert(argv.end(), {"--port", ptys.back()->Path()});
  }
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    ProbeAnswerer answerer(ptys);
    ChildProcess identify(argv, "/dev/null");
    ASSERT_TRUE(answerer.AllReading(10s)) << "not every port got to its word read";
    vpo::test::ExpectSignalGivesEveryPortBack(identify, signal, ptys);
  }
}

// The status of a child that `prepare` could not set up: the test is then
// skipped, for what it needs cannot be had here.
constexpr int kCannotPrepare = 77;

// Runs vpo-identify with `args` in a child process with standard output and
// error going to files of the test's own, set up by `prepare` (false: cannot
// be had here, status kCannotPrepare). Between the fork and
// the exec only system calls: the test has threads.
CliRun RunPrepared(const std::vector<std::string>& args, const std::function<bool()>& prepare) {
  const std::string outFile = vpo::test::TempFile("all_run_out");
  const std::string errFile = vpo::test::TempFile("all_run_err");
  std::vector<std::string> argv = {VPO_IDENTIFY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const int out = open(outFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const int err = open(errFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(125);
    if (!prepare()) _exit(kCannotPrepare);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  int status = 0;
  waitpid(pid, &status, 0);
  CliRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = vpo::test::Slurp(outFile);
  run.err = vpo::test::Slurp(errFile);
  unlink(outFile.c_str());
  unlink(errFile.c_str());
  return run;
}

// Runs vpo-identify with `args` as a shell with `ulimit -n limit` starts it:
// with that descriptor limit, and nothing open but its standard streams.
CliRun IdentifyUnderDescriptorLimit(const std::vector<std::string>& args, rlim_t limit) {
  return RunPrepared(args, [limit] {
    // Standard output and error are in place by now, as 1 and 2.
    const rlimit nofile{limit, limit};
    return close_range(3, ~0u, 0) == 0 && setrlimit(RLIMIT_NOFILE, &nofile) == 0;
  });
}

TEST(IdentifyAllUnderADescriptorLimit, EveryInstrumentIsFoundWithFewDescriptors) {
  // 64 instruments and room for 20 descriptors (ulimit -n 20): the ports
  // wait for their turn rather than fail.
  constexpr int kInstruments = 64;
  std::vector<std::unique_ptr<InstrumentSimulator>> sims;
  std::vector<std::string> args = {"--all", "--verbose"};
  std::string rows;
  for (int i = 0; i < kInstruments; ++i) {
    sims.push_back(std::make_unique<InstrumentSimulator>());
    sims.back()->SetWord(82, static_cast<uint16_t>(1000 + i));
    sims.back()->Start();
    args.insert(args.end(), {"--port", sims.back()->Path()});
    rows += Row("serial", sims.back()->Path(), std::to_string(1000 + i));
  }
  const CliRun run = IdentifyUnderDescriptorLimit(args, 20);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, rows);
  EXPECT_TRUE(Contains(run.err, "vpo-identify: serial: 64 ports, ")) << run.err;
  EXPECT_TRUE(Contains(run.err, " at a time: the process may have 20 file descriptors open at once"))
      << run.err;
  for (const auto& sim : sims) ExpectAskedOnce(*sim);
}

// Several instruments on the FTDI list and on HID, from umockdev records,
// with one on a serial port: all of them, link by link.
TEST(IdentifyAllLinks, EveryInstrumentOnEveryLinkGetsARow) {
  InstrumentSimulator sim;
  sim.SetWord(82, 4242);
  sim.Start();
  const std::string data = E2E_DATA_DIR;
  std::string testbed = std::string(UMOCKDEV_RUN) + " -d " + data + "/ftdi_instruments.umockdev -d " + data +
                        "/hid_instruments.umockdev";
  for (int n = 0; n < 3; ++n)
    testbed += " -i /dev/hidraw" + std::to_string(n) + "=" + data + "/hidraw" + std::to_string(n) + ".ioctl";
  // umockdev 0.17 does not fake fstat, by which hidapi finds a device's
  // serial number: a preloaded one does.
  testbed +=
      " -- sh -c 'LD_PRELOAD=" + std::string(UMOCKDEV_FSTAT_PRELOAD) + ":$LD_PRELOAD exec \"$0\" \"$@\"' ";
  const CliRun run = IdentifyAll("--listing --port " + Quoted(sim.Path()), testbed);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Row("ftdi", "0", "1001") + Row("ftdi", "2", "1002") + Row("serial", sim.Path(), "4242") +
                         Row("hid", "/dev/hidraw0", "58") + Row("hid", "/dev/hidraw2", "255"));
  // The listing still lists every device, three lines each.
  EXPECT_EQ(run.err, "0\n1001\nZEL-VRT USB\n1\nFT01\nConverter\n2\n1002\nZEL-VRT\n");
}

TEST(IdentifyAllPorts, WithoutPortEveryPortPresentIsProbedAndNothingElse) {
  const vpo::test::SystemTree tree("vpo-all-ports");
  InstrumentSimulator uart, adapter;
  uart.SetWord(82, 1);
  adapter.SetWord(82, 2);
  uart.Start();
  adapter.Start();
  Pty notFitted, console, excluded;
  tree.Terminal("ttyS0", uart.Path(), true, "4");
  tree.Terminal("ttyS1", notFitted.Path(), true, "0");  // a UART that is not there
  tree.Terminal("tty1", console.Path(), false);         // a virtual console
  tree.Terminal("ttyUSB0", adapter.Path(), true);
  tree.Terminal("ttyACM0", excluded.Path(), true);

  const std::optional<CliRun> run = vpo::test::RunInPrivateSystem(
      tree.System(), {VPO_IDENTIFY, "--all", "--verbose", "--exclude", "/dev/ttyACM0"});
  if (!run) GTEST_SKIP() << "no mount namespace can be had here";
  EXPECT_EQ(run->status, 0) << run->err;
  EXPECT_EQ(run->out, Row("serial", "/dev/ttyS0", "1") + Row("serial", "/dev/ttyUSB0", "2"));
  EXPECT_FALSE(Contains(run->err, "ttyS1")) << run->err;
  EXPECT_FALSE(Contains(run->err, "tty1")) << run->err;
  EXPECT_FALSE(Contains(run->err, "ttyACM0")) << run->err;
  for (Pty* untouched : {&notFitted, &console, &excluded}) EXPECT_TRUE(untouched->ReadAll().empty());
}

}  // namespace
