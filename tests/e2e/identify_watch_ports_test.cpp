// vpo-identify --watch on ports named with --port: simulators on
// pseudo-terminals that start late, are killed, or share their port with
// another program; the time on each line; the ends of a watch (a signal, an
// output that cannot be written) and its usage errors. Never a real port.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "instrument_simulator.h"
#include "platform/serial/serial_port.h"
#include "support/pty.h"
#include "watch_run.h"

namespace {

using namespace std::chrono_literals;
using vpo::sim::InstrumentSimulator;
using vpo::test::Contains;
using vpo::test::kDeadline;
using vpo::test::kQuiet;
using vpo::test::Pty;
using vpo::test::Row;
using vpo::test::WatchRun;
namespace fs = std::filesystem;

// The bytes of one identification that the host sends: the probe, then
// eight of the word read.
constexpr size_t kHostBytesPerInstrument = 1 + 8;

// The link path is removed first, so the watch starts on a name with nothing behind it. The
// simulator later puts its link at that name, and the watch must find it without being restarted.
// The pid in the name keeps two runs of the test at once from sharing a path.
TEST(WatchNamedPort, ProbedEveryIntervalItsInstrumentComesAndGoes) {
  const fs::path link = fs::path(testing::TempDir()) / ("vpo-watch-port-" + std::to_string(getpid()));
  fs::remove(link);
  WatchRun watch;
  // The interval is 0.2 s, so a late start, a kill and a new instrument are each seen within a few
  // probes, well inside kDeadline.
  ASSERT_TRUE(watch.Start({"--interval", "0.2", "--port", link.string()})) << watch.Err();
  // Nothing there yet: the simulator starts late.
  EXPECT_FALSE(watch.Saw("found", "", kQuiet));
  {
    InstrumentSimulator sim;
    sim.SetWord(82, 1111);
    sim.SetLinkPath(link.string());
    // Start comes only after the watch is running and has seen nothing. The first find therefore
    // comes from a later probe, not from the first one.
    sim.Start();
    EXPECT_TRUE(watch.Saw("found", Row("serial", link.string(), "1111"))) << watch.Err();
    // Opened again for the next probe: it was closed in between.
    EXPECT_TRUE(sim.WaitForHostBytes(kHostBytesPerInstrument + 1, kDeadline)) << "not probed again";
  }  // killed
  // Leaving the scope destroys the simulator, and with it the port behind the link. The next probe
  // that fails reports "gone" with the same row that was reported as found.
  EXPECT_TRUE(watch.Saw("gone", Row("serial", link.string(), "1111"))) << watch.Err();
  // Another instrument on the same port is found in its turn.
  InstrumentSimulator other;
  other.SetWord(82, 2222);
  other.SetLinkPath(link.string());
  other.Start();
  EXPECT_TRUE(watch.Saw("found", Row("serial", link.string(), "2222"))) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_EQ(watch.Untaken(), "");
}

TEST(WatchNamedPort, AnInstrumentThatFallsSilentHasGone) {
  InstrumentSimulator sim;
  sim.SetWord(82, 3);
  sim.Start();
  WatchRun watch;
  ASSERT_TRUE(watch.Start({"--interval", "0.2", "--port", sim.Path()})) << watch.Err();
  EXPECT_TRUE(watch.Saw("found", Row("serial", sim.Path(), "3"))) << watch.Err();
  // Silent keeps the port but leaves every probe unanswered. A port that opens but gives no answer
  // counts as gone, just as one that has vanished.
  sim.SetMode(vpo::sim::Mode::Silent);
  EXPECT_TRUE(watch.Saw("gone", Row("serial", sim.Path(), "3"))) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);
}

TEST(WatchNamedPort, APortThatAnotherProgramHoldsKeepsItsInstrument) {
  InstrumentSimulator sim;
  sim.SetWord(82, 5);
  sim.Start();
  WatchRun watch;
  ASSERT_TRUE(watch.Start({"--interval", "0.2", "--port", sim.Path()})) << watch.Err();
  EXPECT_TRUE(watch.Saw("found", Row("serial", sim.Path(), "5"))) << watch.Err();
  {
    // Open is retried every 5 ms until kDeadline, because it can fail while a probe of the watch
    // has the port. Once it succeeds, this program holds the port between probes.
    vpo::platform::SerialPort other;  // between two probes, another program takes the port
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!other.Open(sim.Path()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(other.IsOpen()) << other.LastFailure().text;
    // While the port is held, the watch only says on stderr that the port is busy. It does not
    // treat this as the instrument leaving, so no "gone" may appear.
    EXPECT_TRUE(watch.ErrSays(": not opened: the port is busy")) << watch.Err();
    EXPECT_FALSE(watch.Saw("gone", "", kQuiet));
  }
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_EQ(watch.Untaken(), "");
}

TEST(WatchNamedPort, AnExcludedPortIsNeverProbed) {
  InstrumentSimulator sim;
  sim.Start();
  WatchRun watch;
  // The same path is given to both --port and --exclude, and the exclusion wins. No "found"
  // appears, and the simulator has received no byte at all.
  ASSERT_TRUE(watch.Start({"--interval", "0.1", "--port", sim.Path(), "--exclude", sim.Path()}))
      << watch.Err();
  EXPECT_FALSE(watch.Saw("found", "", kQuiet));
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_TRUE(sim.HostBytes().empty());
}

TEST(WatchEnd, CtrlCAndSigtermEndItWithStatus0AndThePortGivenBack) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Pty silent;  // nothing answers: each probe holds the port for 440 ms
    WatchRun watch;
    ASSERT_TRUE(watch.Start({"--interval", "0.1", "--port", silent.Path()})) << watch.Err();
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    // Polling every 1 ms for the exclusive flag catches the moment a probe holds the port. The
    // signal then arrives in the middle of a 440 ms probe, the case where the port could be left
    // exclusive.
    while (!vpo::test::Exclusive(silent.Device()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(vpo::test::Exclusive(silent.Device())) << "never probed: " << watch.Err();
    // Stop with a signal returns the raw wait status, which WIFEXITED and WEXITSTATUS decode. A
    // clean exit with status 0 is the expected result for both SIGINT and SIGTERM.
    const int status = watch.Stop(signal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << watch.Err();
    // After the watch has ended, the port must no longer be exclusive, and a normal user must be
    // able to open it again.
    EXPECT_FALSE(vpo::test::Exclusive(silent.Device())) << "left exclusive";
    EXPECT_TRUE(vpo::test::NormalUserCanOpen(silent.Path()));
  }
}

TEST(WatchEnd, AnOutputThatCannotBeWrittenEndsItWithStatus2) {
  InstrumentSimulator sim;
  sim.Start();
  const vpo::test::CliRun run =
      vpo::test::RunCli(VPO_IDENTIFY, "--watch --port '" + sim.Path() + "' >/dev/full");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Contains(run.err, "vpo-identify: cannot write the output")) << run.err;
}

// With --journal each instrument found is recorded, with the very time of
// its line, before the line is written; a gone is no identification.
TEST(WatchJournal, EachInstrumentFoundIsRecorded) {
  const fs::path journal =
      fs::path(testing::TempDir()) / ("vpo-watch-journal-" + std::to_string(getpid()) + ".jsonl");
  // The pid keeps the journal name apart from other runs. It is removed before the watch starts,
  // so any record in it comes from this run.
  fs::remove(journal);
  InstrumentSimulator sim;
  sim.SetWord(82, 4321);
  sim.Start();
  WatchRun watch;
  ASSERT_TRUE(watch.Start({"--interval", "0.2", "--port", sim.Path(), "--journal", journal.string()}))
      << watch.Err();
  // Take hands back the matched output line itself, so the time printed on it can be compared with
  // the journal's record later.
  const std::optional<std::string> found = watch.Take("found", Row("serial", sim.Path(), "4321"));
  ASSERT_TRUE(found) << watch.Err();
  // Going silent produces a "gone" line. Because a gone is no identification, the journal must
  // still hold exactly one record afterwards.
  sim.SetMode(vpo::sim::Mode::Silent);
  EXPECT_TRUE(watch.Saw("gone", Row("serial", sim.Path(), "4321"))) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);

  std::ifstream in(journal);
  std::string record, extra;
  ASSERT_TRUE(std::getline(in, record));
  EXPECT_FALSE(std::getline(in, extra)) << "more than one record: " << extra;
  // The time is the second tab-separated field: it starts after the first tab, following "found",
  // and ends at the next tab.
  const size_t timeStart = found->find('\t') + 1;  // after "found"
  const std::string time = found->substr(timeStart, found->find('\t', timeStart) - timeStart);
  EXPECT_TRUE(Contains(record, "\"time\": \"" + time + "\"")) << record << " / " << *found;
  const std::vector<std::string> parts = {"\"found\": true",
                                          "\"link\": \"serial\"",
                                          "\"where\": \"" + sim.Path() + "\"",
                                          "\"model\": \"ЗЕЛ-ВРТ/4321\"",
                                          "\"number\": \"4321\"",
                                          "\"outcome\": \"found\""};
  for (const std::string& part : parts) EXPECT_TRUE(Contains(record, part)) << part << " in " << record;
  fs::remove(journal);
}

// A journal that cannot be kept ends the watch before it begins: nothing is
// opened, status 2.
TEST(WatchJournal, ARefusedJournalEndsItBeforeItBegins) {
  InstrumentSimulator sim;
  sim.Start();
  const vpo::test::CliRun run =
      vpo::test::RunCli(VPO_IDENTIFY, "--watch --port '" + sim.Path() + "' --journal /dev/null");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Contains(run.err, "vpo-identify: journal: ")) << run.err;
  EXPECT_TRUE(sim.HostBytes().empty()) << "the port was probed";
}

// The time on each line is local time with its offset from UTC, as the C
// library gives it for that moment in that zone.
TEST(WatchOutput, EachLineHasItsLocalTimeWithTheOffset) {
  InstrumentSimulator sim;
  sim.SetWord(82, 9);
  sim.Start();
  // Kolkata has an offset of +05:30, and St John's an offset of -03:30 or -02:30. Both check the
  // minutes of the offset as well as its sign. UTC must come out as +00:00.
  for (const std::string zone : {"Asia/Kolkata", "America/St_Johns", "UTC"}) {
    SCOPED_TRACE(zone);
    WatchRun watch;
    // TZ is set only in the watch's environment. The test's own zone is changed further down, and
    // only for the check.
    ASSERT_TRUE(watch.Start({"--port", sim.Path()}, {"TZ=" + zone})) << watch.Err();
    const std::optional<std::string> line = watch.Take("found", Row("serial", sim.Path(), "9"));
    ASSERT_TRUE(line) << watch.Err();
    EXPECT_EQ(watch.Stop(), 0);
    std::smatch time;
    ASSERT_TRUE(std::regex_search(
        *line, time,
        std::regex("^found\t(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)([+-]\\d\\d:\\d\\d)\t")))
        << *line;
    // The printed fields are turned back into a time in the same zone. tm_isdst of -1 lets mktime
    // decide whether daylight saving applies. tm_gmtoff is then the offset in seconds east of UTC
    // that the library gives for that moment.
    setenv("TZ", zone.c_str(), 1);
    tzset();
    std::tm local{};
    local.tm_year = std::stoi(time[1]) - 1900;
    local.tm_mon = std::stoi(time[2]) - 1;
    local.tm_mday = std::stoi(time[3]);
    local.tm_hour = std::stoi(time[4]);
    local.tm_min = std::stoi(time[5]);
    local.tm_sec = std::stoi(time[6]);
    local.tm_isdst = -1;
    const bool known = mktime(&local) != -1;
    // Worked example for Kolkata: 19800 s is 330 minutes, which is printed as "+05:30". For St
    // John's without DST: -12600 s is -210 minutes, printed as "-03:30".
    const long minutes = local.tm_gmtoff / 60;
    // TZ is restored before ASSERT_TRUE(known). A failed assertion returns at once, and would
    // otherwise leave TZ set for the next zone and the other tests.
    unsetenv("TZ");
    tzset();
    ASSERT_TRUE(known);
    char offset[48];
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                  std::labs(minutes) % 60);
    EXPECT_EQ(time[7].str(), offset);
  }
}

TEST(WatchUsage, BadIntervalsAndCombinationsAreUsageErrors) {
  struct Case {
    const char* args;
    const char* inError;
  };
  // Each case must end with status 2 and nothing on stdout, and its stderr must contain the quoted
  // text. Zero, negative, empty, exponent-written and too small or too large intervals are
  // refused, as are --interval without --watch, --watch with --all, and names that match no port.
  for (const Case& c : {Case{"--watch --interval 0", "--interval \"0\" is no positive number"},
                        Case{"--watch --interval -1", "--interval \"-1\""},
                        Case{"--watch --interval 1e3", "--interval \"1e3\""},
                        Case{"--watch --interval ''", "--interval \"\""},
                        Case{"--watch --interval 0.0001", "--interval \"0.0001\""},
                        Case{"--watch --interval 86401", "--interval \"86401\""},
                        Case{"--watch --interval", "--interval needs a value"},
                        Case{"--interval 2", "--interval needs --watch"},
                        Case{"--watch --all", "--all and --watch cannot be combined"},
                        Case{"--watch --port COM1x", "--port \"COM1x\" names no port"},
                        Case{"--watch --exclude abc5", "--exclude \"abc5\" names no port"}}) {
    const vpo::test::CliRun run = vpo::test::RunCli(VPO_IDENTIFY, c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_TRUE(Contains(run.err, c.inError)) << c.args << ": " << run.err;
  }
}

}  // namespace
