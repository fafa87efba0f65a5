// vpo-identify: the identification of the "Инициализация" button, without a
// window, for verification stations and scripts.
//
//   vpo-identify [--port PORT] [--json] [--listing] [--verbose] [--journal FILE]
//   vpo-identify --all [--port PORT]... [--exclude PORT]... [--json] [--listing] [--verbose] [--journal FILE]
//   vpo-identify --watch [--port PORT]... [--exclude PORT]... [--interval SECONDS] [--json] [--listing]
//                        [--verbose] [--journal FILE]
//
// Exit status: 0 found, 1 not found, 2 error (message on standard error),
// also when the output cannot be written or the journal not.

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "all_instruments.h"
#include "app/journal.h"
#include "app/journal_records.h"
#include "app/texts.h"
#include "app/version.h"
#include "identification/identification.h"
#include "identification/link_report.h"
#include "identification/link_set.h"
#include "identify_output.h"
#include "links/fixed_port_chooser.h"
#include "links/serial_port_names.h"
#include "platform/console/console_output.h"
#include "platform/library/library_search.h"
#include "platform/running_copy/running_copy.h"
#include "platform/text/text_codec.h"
#include "platform_help.h"
#include "watch.h"

namespace {

using vpo::identify::JsonString;
using vpo::identify::VisibleText;

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kError = 2;

constexpr std::string_view kUsageBeforePort =
    "Usage: vpo-identify [--port PORT] [--json] [--listing] [--verbose] [--journal FILE]\n"
    "  or:  vpo-identify --all [--port PORT]... [--exclude PORT]... [--json] [--listing] [--verbose] "
    "[--journal FILE]\n"
    "  or:  vpo-identify --watch [--port PORT]... [--exclude PORT]... [--interval SECONDS]\n"
    "                    [--json] [--listing] [--verbose] [--journal FILE]\n"
    "\n"
    "Looks for the instrument over the FTDI device list, the serial port and\n"
    "USB HID, as the \"Инициализация\" button does, and prints what it found.\n"
    "With --all, looks for every instrument attached, over every link at once.\n"
    "\n";
constexpr std::string_view kUsageAfterPort =
    "  --json       print one JSON object instead of three rows\n"
    "  --listing    write the FTDI device listing to standard error\n"
    "  --verbose    write what each link did, and why it failed, to standard\n"
    "               error\n"
    "  --all        every instrument: each device of the family on the FTDI\n"
    "               list and on USB HID, and every serial port present (or\n"
    "               each --port given) probed at the same time; one row per\n"
    "               instrument: link, where, model, version, identifier,\n"
    "               separated by tabs (--json: one array of objects)\n"
    "  --watch      run until Ctrl+C: a line for each instrument that appears\n"
    "               and each that goes (found/gone, time, then as --all; --json:\n"
    "               one object per line); FTDI and HID devices of the family\n"
    "               and USB serial adapters as they come and go, each --port\n"
    "               probed every --interval seconds (default 2)\n"
    "  --interval SECONDS  with --watch: how often each --port is probed (a\n"
    "               positive number: 2, 0.5)\n"
    "  --exclude PORT  with --all or --watch: leave this port out (repeatable)\n"
    "  --journal FILE  append a record of the run to FILE: the time, the computer,\n"
    "                  the link, the port or device, the values and the outcome\n"
    "                  (found, not found, error and why); with --all one per\n"
    "                  instrument found and per link or port that failed; with\n"
    "                  --watch one per instrument found. FILE.csv\n"
    "                  is CSV for a spreadsheet (UTF-8, ';'), any other name JSON\n"
    "                  Lines. A journal that cannot be written is an error\n"
    "                  (status 2): checked before anything is opened, and after\n"
    "                  the run, whose output is still printed\n"
    "  --version    print the version\n"
    "  --help       print this text\n"
    "\n"
    "Exit status: 0 found (with --all: at least one; --watch: stopped by Ctrl+C\n"
    "or SIGTERM), 1 not found, 2 error\n"
    "(also when the journal could not be written).\n";

// The usage text, with this system's port forms and output encoding.
std::string Usage() {
  return std::string(kUsageBeforePort) + std::string(vpo::identify::kPortHelp) +
         std::string(kUsageAfterPort) + std::string(vpo::identify::kOutputHelp);
}

// Standard error: best effort, nothing to report a failure to.
void Say(const std::string& text) {
  vpo::platform::WriteStandard(vpo::platform::StandardStream::Error, text);
}

// Writes all of `text` to standard output (JSON: as UTF-8 whatever the
// console's code page); a failure (a full disk, a closed pipe) is reported
// and makes the status kError.
int WriteOutput(const std::string& text, int status, bool json = false) {
  const vpo::platform::Failure failure = vpo::platform::WriteStandard(
      vpo::platform::StandardStream::Output, text,
      json ? vpo::platform::OutputBytes::Utf8 : vpo::platform::OutputBytes::Text);
  if (!failure) return status;
  Say("vpo-identify: cannot write the output: " + failure.text + "\n");
  return kError;
}

// The FTDI device list, its library bound now: without the vendor's library
// (Windows) the identifier says so and goes on with the other links. What
// kept the library away is left in `missing`.
std::unique_ptr<vpo::platform::FtdiDeviceList> LoadFtdiList(vpo::platform::Failure* missing = nullptr) {
  vpo::platform::Result<std::unique_ptr<vpo::platform::FtdiDeviceList>> list =
      vpo::platform::LoadFtdiDeviceList();
  if (list.failure) Say("vpo-identify: " + list.failure.text + "\n");
  if (missing != nullptr) *missing = list.failure;
  return std::move(list.value);
}

int UsageError(const std::string& message) {
  Say("vpo-identify: " + VisibleText(message) + "\n\n" + Usage());
  return kError;
}

int PortUsageError(const std::string& option, const std::string& text) {
  return UsageError(
      option + " \"" + text + "\" names no port: give COMn or \\\\.\\COMn" +
      (vpo::platform::SerialPortsHaveDevicePaths() ? ", or a device path such as /dev/ttyUSB0" : ""));
}

class ListingSink : public vpo::LineSink {
 public:
  explicit ListingSink(bool enabled) : enabled_(enabled) {}
  void AppendLine(std::string_view line) override {
    if (enabled_) Say(VisibleText(vpo::platform::Cp1251ToUtf8(line)) + "\n");
  }

 private:
  bool enabled_;
};

void SayReports(const std::vector<vpo::LinkReport>& reports) {
  for (const vpo::LinkReport& report : reports)
    Say("vpo-identify: " + std::string(report.link) + ": " + VisibleText(report.outcome) + "\n");
}

std::string JsonOutput(const vpo::IdentificationResult& result, const std::vector<vpo::LinkReport>& reports) {
  const std::string_view link = vpo::LinkName(result.link);
  std::string out = "{\"found\": ";
  out += result.found() ? "true" : "false";
  out += ", \"link\": " + (link.empty() ? std::string("null") : JsonString(link));
  const std::array<std::string, 3> cells = vpo::app::ValueCells(result);
  out += ", \"model\": " + JsonString(cells[0]);
  out += ", \"version\": " + JsonString(cells[1]);
  out += ", \"digitalId\": " + JsonString(cells[2]);
  // Only when a link failed for a reason that it could name.
  std::string notes;
  for (const vpo::LinkReport& report : reports) {
    if (!report.failure) continue;
    notes += notes.empty() ? "" : ", ";
    notes += "{\"link\": " + JsonString(report.link) +
             ", \"reason\": " + JsonString(vpo::platform::FailureName(report.failure.kind)) +
             ", \"text\": " + JsonString(report.failure.text) + "}";
  }
  if (!notes.empty()) out += ", \"notes\": [" + notes + "]";
  return out + "}\n";
}

// The window's three rows, each as "label: value".
std::string RowsOutput(const vpo::IdentificationResult& result) {
  const std::array<std::string, 3> cells = vpo::app::ValueCells(result);
  std::string out;
  for (size_t row = 0; row < cells.size(); ++row) {
    out.append(vpo::app::RowLabels[row]).append(": ").append(VisibleText(cells[row])).append("\n");
  }
  return out;
}

// Says why the journal cannot be kept.
void SayJournalFailure(const vpo::platform::Failure& failure) {
  Say("vpo-identify: journal: " + VisibleText(failure.text) + "\n");
}

// Whether the journal (when one is kept) can take records: checked before
// the run opens anything, its file made when absent.
bool JournalReady(const vpo::app::Journal* journal) {
  if (journal == nullptr) return true;
  const vpo::platform::Failure failure = journal->Check();
  if (failure) SayJournalFailure(failure);
  return !failure;
}

// Appends the run's records to the journal (when one is kept): `status`, or
// kError when a record was not made.
int Record(const vpo::app::Journal* journal, const std::vector<vpo::app::JournalRecord>& records,
           int status) {
  if (journal == nullptr) return status;
  for (const vpo::app::JournalRecord& record : records) {
    if (const vpo::platform::Failure failure = journal->Append(record)) {
      SayJournalFailure(failure);
      return kError;
    }
  }
  return status;
}

// The record of a run that ended in an error; `links` null when they were
// never made.
vpo::app::JournalRecord ErrorRecord(const vpo::LinkSet* links, std::string reason) {
  if (links != nullptr) return vpo::app::ErrorRecord(*links, std::move(reason));
  vpo::app::JournalRecord record = vpo::app::NewJournalRecord();
  record.outcome = vpo::app::JournalOutcome::Error;
  record.reason = std::move(reason);
  return record;
}

// What the command line asks for.
struct Options {
  std::vector<std::string> ports;  // each --port, in order
  std::vector<std::string> excluded;
  bool json = false;
  bool listing = false;
  bool verbose = false;
  bool all = false;
  std::optional<std::string> journal;  // --journal FILE
  bool watch = false;
  std::optional<std::string> interval;  // --interval, as given
};

// Reads the command line into `options`. An exit status when it is answered
// at once (--help, --version, a usage error); nothing when a run follows.
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return WriteOutput(Usage(), kFound);
    } else if (arg == "--version") {
      return WriteOutput("vpo-identify " + std::string(vpo::app::kVersion) + "\n", kFound);
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--listing") {
      options.listing = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--port") {
      if (i + 1 >= argc) return UsageError("--port needs a value");
      options.ports.emplace_back(argv[++i]);
    } else if (arg.starts_with("--port=")) {
      options.ports.emplace_back(arg.substr(7));
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--watch") {
      options.watch = true;
    } else if (arg == "--interval" || arg.starts_with("--interval=")) {
      if (arg == "--interval" && i + 1 >= argc) return UsageError("--interval needs a value");
      options.interval = arg == "--interval" ? std::string(argv[++i]) : std::string(arg.substr(11));
    } else if (arg == "--exclude") {
      if (i + 1 >= argc) return UsageError("--exclude needs a value");
      options.excluded.emplace_back(argv[++i]);
    } else if (arg.starts_with("--exclude=")) {
      options.excluded.emplace_back(arg.substr(10));
    } else if (arg == "--journal" || arg.starts_with("--journal=")) {
      if (arg == "--journal" && i + 1 >= argc) return UsageError("--journal needs a file");
      options.journal = arg == "--journal" ? std::string(argv[++i]) : std::string(arg.substr(10));
      if (options.journal->empty()) return UsageError("--journal needs a file");
    } else {
      return UsageError("unknown option " + std::string(arg));
    }
  }
  if (options.all && options.watch) return UsageError("--all and --watch cannot be combined");
  if (!options.all && !options.watch && !options.excluded.empty())
    return UsageError("--exclude needs --all or --watch");
  if (options.interval && !options.watch) return UsageError("--interval needs --watch");
  return std::nullopt;
}

// Every --port and --exclude text checked as --port is, into `ports` and
// `excluded`; the usage error's status when one names no port.
std::optional<int> CheckPorts(const Options& options, std::vector<std::string>& ports,
                              std::vector<std::string>& excluded) {
  for (const auto& [given, option, checked] : {std::tuple(&options.ports, "--port", &ports),
                                               std::tuple(&options.excluded, "--exclude", &excluded)}) {
    for (const std::string& text : *given) {
      const std::optional<std::string> port = vpo::CommandLinePortText(text);
      if (!port) return PortUsageError(option, text);
      checked->push_back(*port);
    }
  }
  return std::nullopt;
}

// vpo-identify --all.
int IdentifyAllInstruments(const Options& options, const vpo::app::Journal* journal) {
  vpo::identify::AllOptions all{{}, {}, options.json, options.verbose};
  if (const std::optional<int> usage = CheckPorts(options, all.ports, all.excluded)) return *usage;
  if (!JournalReady(journal)) return kError;
  ListingSink sink(options.listing);
  const vpo::identify::AllRun run = vpo::identify::IdentifyAll(all, sink, LoadFtdiList());
  for (const std::string& message : run.messages) Say(message);
  const int status = Record(journal, run.records, run.status);
  return run.output.empty() ? status : WriteOutput(run.output, status, options.json);
}

// vpo-identify --watch.
int RunWatch(const Options& options, const vpo::app::Journal* journal) {
  vpo::identify::WatchOptions watch{{}, {}, {}, options.json, options.verbose};
  if (const std::optional<int> usage = CheckPorts(options, watch.ports, watch.excluded)) return *usage;
  const auto interval = vpo::identify::WatchInterval(options.interval.value_or("2"));
  if (!interval)
    return UsageError("--interval \"" + *options.interval +
                      "\" is no positive number of seconds (at most a day): give one such as 2 or 0.5");
  watch.interval = *interval;
  if (!JournalReady(journal)) return kError;
  watch.journal = journal;
  ListingSink sink(options.listing);
  return vpo::identify::WatchForInstruments(watch, sink, LoadFtdiList());
}

// The sequence of the "Инициализация" button on the last --port (COM1 when
// none is given).
int IdentifyOne(const Options& options, const vpo::app::Journal* journal) {
  const std::string port = options.ports.empty() ? "COM1" : options.ports.back();
  // Only an exact port name: a text that the port box would read some other
  // way ("COM12 ", "COM1x") must not open a port that the caller did not name.
  const std::optional<std::string> portText = vpo::CommandLinePortText(port);
  if (!portText) return PortUsageError("--port", port);
  if (!JournalReady(journal)) return kError;

  vpo::FixedPortChooser chooser(*portText);
  ListingSink sink(options.listing);
  std::optional<vpo::LinkSet> links;
  vpo::platform::Failure ftdiMissing;
  // What each link did; without its library the FTDI link listed nothing,
  // and that is why.
  const auto reportLinks = [&](const vpo::IdentificationResult* result) {
    std::vector<vpo::LinkReport> reports = vpo::ReportLinks(*links, result);
    if (ftdiMissing) reports.front() = {"ftdi", ftdiMissing.text, ftdiMissing};
    return reports;
  };
  try {
    links.emplace(chooser, sink, LoadFtdiList(&ftdiMissing));
    links->hid().LoadHidLibrary();
    const vpo::IdentificationResult result = vpo::IdentifyInstrument(*links);
    links->hid().FreeHidLibrary();
    const std::vector<vpo::LinkReport> reports = reportLinks(&result);
    if (options.verbose) SayReports(reports);
    // Recorded before the output is written: the journal holds the run
    // also when the output cannot be written.
    const int status = Record(journal, {vpo::app::IdentificationRecord(*links, result)},
                              result.found() ? kFound : kNotFound);
    return WriteOutput(options.json ? JsonOutput(result, reports) : RowsOutput(result), status, options.json);
  } catch (const std::exception& e) {
    if (options.verbose && links) SayReports(reportLinks(nullptr));
    Say("vpo-identify: " + VisibleText(e.what()) + "\n");
    return Record(journal, {ErrorRecord(links ? &*links : nullptr, e.what())}, kError);
  } catch (...) {
    Say("vpo-identify: unknown error\n");
    return Record(journal, {ErrorRecord(links ? &*links : nullptr, "unknown error")}, kError);
  }
}

}  // namespace

int main(int argc, char** argv) {
  vpo::platform::UseSafeLibrarySearch();
  vpo::platform::MarkRunningCopy();  // the Windows installer leaves a running copy alone
  vpo::platform::ReportBrokenPipesAsErrors();
  Options options;
  if (const std::optional<int> answered = ReadCommandLine(argc, argv, options)) return *answered;
  std::optional<vpo::app::Journal> journal;
  if (options.journal) journal.emplace(*options.journal);
  const vpo::app::Journal* kept = journal ? &*journal : nullptr;
  if (options.watch) return RunWatch(options, kept);
  return options.all ? IdentifyAllInstruments(options, kept) : IdentifyOne(options, kept);
}
