#include "all_instruments.h"

#include <array>
#include <exception>
#include <utility>

#include "app/journal_records.h"
#include "app/texts.h"
#include "identify_output.h"
#include "links/hid_link.h"
#include "platform/serial/serial_port_list.h"

namespace vpo::identify {
namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kError = 2;

std::string Message(std::string_view link, const std::string& text) {
  return "vpo-identify: " + std::string(link) + ": " + VisibleText(text) + "\n";
}

app::JournalRecord ErrorRecord(std::string_view link, std::string reason) {
  app::JournalRecord record = app::NewJournalRecord();
  record.outcome = app::JournalOutcome::Error;
  record.link = link;
  record.reason = std::move(reason);
  return record;
}

}  // namespace

std::string AllRows(const std::vector<FoundInstrument>& instruments) {
  std::string out;
  for (const FoundInstrument& instrument : instruments) {
    const std::array<std::string, 3> cells = app::ValueCells(instrument.result);
    out.append(LinkName(instrument.link)).append("\t").append(VisibleText(instrument.where));
    for (const std::string& cell : cells) out.append("\t").append(VisibleText(cell));
    out += "\n";
  }
  return out;
}

std::string AllJson(const std::vector<FoundInstrument>& instruments) {
  if (instruments.empty()) return "[]\n";
  std::string out = "[";
  for (size_t i = 0; i < instruments.size(); ++i) {
    const FoundInstrument& instrument = instruments[i];
    const std::array<std::string, 3> cells = app::ValueCells(instrument.result);
    out += i == 0 ? "" : ",\n ";
    out += "{\"found\": true, \"link\": " + JsonString(LinkName(instrument.link)) +
           ", \"where\": " + JsonString(instrument.where) + ", \"model\": " + JsonString(cells[0]) +
           ", \"version\": " + JsonString(cells[1]) + ", \"digitalId\": " + JsonString(cells[2]) + "}";
  }
  return out + "]\n";
}

AllRun IdentifyAll(const AllOptions& options, LineSink& listing,
                   std::unique_ptr<platform::FtdiDeviceList> ftdiList) {
  AllRun run;
  try {
    platform::Result<std::vector<std::string>> present{options.ports, {}};
    std::vector<platform::SkippedPort> skipped;  // present, and no instrument's port
    if (options.ports.empty()) present = platform::ListSerialPorts({}, &skipped);
    // Said whatever else is said: the output cannot show it.
    if (present.failure) run.messages.push_back(Message("serial", present.failure.text));
    const std::vector<std::string> ports = PortsToProbe(present.value, options.excluded);
    std::unique_ptr<platform::FtdiDeviceList> list =
        ftdiList ? std::move(ftdiList) : platform::MakeEmptyFtdiDeviceList();
    FtdiLink ftdi(*list, listing);
    HidLink hid;
    hid.LoadHidLibrary();
    const InstrumentSurvey survey = SurveyInstruments(ftdi, ports, hid);
    hid.FreeHidLibrary();

    // Without --verbose only what the output leaves out: an instrument that
    // answered and could not be read, a port that could not be probed.
    if (options.verbose) {
      for (const platform::SkippedPort& port : skipped)
        run.messages.push_back(Message("serial", port.port + ": skipped: " + port.why));
      for (const LinkReport& report : survey.reports)
        run.messages.push_back(Message(report.link, report.outcome));
    } else {
      for (const auto* reports : {&survey.unread, &survey.unprobed}) {
        for (const LinkReport& report : *reports)
          run.messages.push_back(Message(report.link, report.outcome));
      }
    }
    run.output = options.json ? AllJson(survey.instruments) : AllRows(survey.instruments);
    run.records = app::SurveyRecords(survey);
    if (present.failure) {
      // The error says why nothing was found: it takes the place of a
      // record of nothing found.
      if (survey.instruments.empty() && run.records.size() == 1 && run.records[0].link.empty())
        run.records.clear();
      run.records.push_back(ErrorRecord("serial", present.failure.text));
    }
    if (!survey.unprobed.empty()) {
      // An instrument may be missing: what was found is shown, and the run
      // is no success.
      run.status = kError;
    } else if (!survey.instruments.empty()) {
      run.status = kFound;
    } else if (present.failure) {
      // Nothing found is no answer when the ports could not be looked at.
      run.status = kError;
      run.output.clear();
    } else {
      run.status = kNotFound;
    }
  } catch (const std::exception& e) {
    run.messages.push_back("vpo-identify: " + VisibleText(e.what()) + "\n");
    run.output.clear();
    run.records = {ErrorRecord("", e.what())};
    run.status = kError;
  }
  return run;
}

}  // namespace vpo::identify
