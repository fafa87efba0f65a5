// The serial ports of --all when something goes wrong under them (Linux):
// a port that another program takes between the probe and the word read,
// and a process that has not one descriptor free. The simulator and bare
// pseudo-terminals; never a real port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/exceptions.h"
#include "identification/identification.h"
#include "identification/instrument_survey.h"
#include "identification/link_report.h"
#include "identification/link_set.h"
#include "instrument_simulator.h"
#include "links/errors.h"
#include "platform/process/descriptors.h"
#include "support/child_process.h"
#include "support/fake_ftdi_device_list.h"
#include "support/pty.h"
#include "support/taken_port.h"
#include "support/vector_sink.h"

namespace vpo {
namespace {

using sim::InstrumentSimulator;

std::unique_ptr<InstrumentSimulator> Instrument() {
  auto instrument = std::make_unique<InstrumentSimulator>();
  instrument->SetWord(82, 1234);
  instrument->Start();
  return instrument;
}

TEST(PortTakenBeforeTheWordRead, TheSurveySaysBusyAndSendsNothingMore) {
  const std::unique_ptr<InstrumentSimulator> instrument = Instrument();
  test::PortTakenAtOpen chooser(OPEN_PORT_HELPER, instrument->Path());
  SerialLink link(chooser);
  const SerialPortOutcome outcome = ProbePort(link, instrument->Path());
  ASSERT_TRUE(chooser.Taken());
  EXPECT_EQ(outcome.kind, SerialPortOutcome::Kind::NotReopened);
  EXPECT_EQ(outcome.failure.kind, platform::FailureKind::Busy);
  EXPECT_EQ(outcome.failure.text, chooser.BusyText());

  const LinkReport report = SerialPortReport(outcome);
  EXPECT_EQ(report.outcome,
            instrument->Path() +
                ": answered the probe, then not opened again for the word read: " + chooser.BusyText());
  EXPECT_EQ(report.failure.kind, platform::FailureKind::Busy);
  EXPECT_EQ(report.failure.text, instrument->Path() + ": " + chooser.BusyText());
  EXPECT_EQ(instrument->HostBytes(), std::vector<uint8_t>{SerialLink::ProbeByte});
}

TEST(PortTakenBeforeTheWordRead, TheWindowSaysNothingAndTheReportSaysBusy) {
  const std::unique_ptr<InstrumentSimulator> instrument = Instrument();
  test::PortTakenAtOpen chooser(OPEN_PORT_HELPER, instrument->Path());
  test::VectorSink listing;
  LinkSet links(chooser, listing, nullptr);
  std::exception_ptr raised;
  try {
    IdentifyInstrument(links);
  } catch (...) {
    raised = std::current_exception();
  }
  ASSERT_TRUE(raised) << "a made-up word";
  ASSERT_TRUE(chooser.Taken());
  // The press ends with the grid as it was and no message: the window keeps
  // quiet about a port that does not open.
  EXPECT_EQ(app::ExceptionText(raised), std::nullopt);

  // What --verbose and the command line's message say.
  const std::vector<LinkReport> reports = ReportLinks(links, nullptr);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].outcome,
            instrument->Path() +
                ": answered the probe, then not opened again for the word read: " + chooser.BusyText());
  EXPECT_EQ(reports[1].failure.kind, platform::FailureKind::Busy);
  EXPECT_EQ(links.serial().LastFailure().kind, platform::FailureKind::Busy);
  EXPECT_EQ(instrument->HostBytes(), std::vector<uint8_t>{SerialLink::ProbeByte});
}

// Runs `body` in a child process whose descriptor limit is the lowest
// descriptor number free: not one more can be opened there, while those
// open stay usable. `warmUp` runs first, with descriptors to spare: the
// sanitizers check a dynamic type the first time they meet it through a
// pipe of their own, so the body's code must have met them all before.
// Gives back what the body wrote.
std::string WithNoDescriptorFree(const std::function<std::string()>& body,
                                 const std::function<void()>& warmUp = {}) {
  const test::ChildResult child = test::RunInChild([&] {
    if (warmUp) warmUp();
    const int lowest = dup(STDERR_FILENO);
    if (lowest < 0) return std::string("no descriptor to start with");
    close(lowest);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
    if (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) return std::string("a descriptor was still free");
    return body();
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
  return child.text;
}

// How many descriptors can really still be opened: dup until refused.
size_t OpenableNow() {
  std::vector<int> taken;
  for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) taken.push_back(fd);
  for (int fd : taken) close(fd);
  return taken.size();
}

TEST(Descriptors, FreeIsWhatCanStillBeOpened) {
  const std::string said = WithNoDescriptorFree([] {
    std::ostringstream out;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t lowest = limit.rlim_cur;
    // Numbers above the lowest free one may be taken or not: the count
    // must be that of the numbers that an open can still be given.
    for (rlim_t more : {0, 1, 2, 5, 40}) {
      limit.rlim_cur = lowest + more;
      setrlimit(RLIMIT_NOFILE, &limit);
      const std::optional<platform::DescriptorUse> use = platform::Descriptors();
      const size_t openable = OpenableNow();
      if (!use || use->limit != limit.rlim_cur || use->Free() != openable)
        out << "limit " << limit.rlim_cur << ": " << (use ? use->Free() : 0) << " free, " << openable
            << " can be opened\n";
    }
    return out.str();
  });
  EXPECT_EQ(said, "");
}

TEST(NoDescriptorFree, EveryPortIsUnprobedWithTheReasonAndNothingIsSent) {
  const std::unique_ptr<InstrumentSimulator> instrument = Instrument();
  test::Pty quiet;
  test::Pty warmUp;  // probed first, in the child, with descriptors to spare
  const std::vector<std::string> ports = {instrument->Path(), quiet.Path()};
  const auto survey = [](const std::vector<std::string>& ports) {
    test::FakeFtdiDeviceList list;
    test::VectorSink listing;
    FtdiLink ftdi(list, listing);
    HidLink hid;
    return SurveyInstruments(ftdi, ports, hid);
  };
  const std::string said = WithNoDescriptorFree(
      [&] {
        const InstrumentSurvey surveyed = survey(ports);
        std::string out = std::to_string(surveyed.instruments.size()) + " found, " +
                          std::to_string(surveyed.unprobed.size()) + " unprobed\n";
        for (const LinkReport& report : surveyed.unprobed)
          out += std::string(platform::FailureName(report.failure.kind)) + "|" + report.outcome + "\n";
        return out;
      },
      [&] { survey({warmUp.Path()}); });
  const std::string reason = ": not opened: not one file descriptor is free (the process may have ";
  std::istringstream lines(said);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "0 found, 2 unprobed") << said;
  for (const std::string& port : ports) {
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("out-of-resources|" + port + reason)) << line;
  }
  EXPECT_TRUE(instrument->HostBytes().empty());
  EXPECT_TRUE(quiet.ReadAll().empty());
}

}  // namespace
}  // namespace vpo
