#include "watch.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

#include "all_instruments.h"
#include "app/journal_records.h"
#include "identify_output.h"
#include "platform/console/console_output.h"
#include "platform/hotplug/device_watch.h"
#include "platform/journal_file/journal_file.h"

namespace vpo::identify {
namespace {

constexpr int kStopped = 0;
constexpr int kError = 2;
constexpr std::chrono::milliseconds kLongestInterval = std::chrono::hours(24);

void Say(const std::string& text) {
  platform::WriteStandard(platform::StandardStream::Error, text);
}

// Where the watch's events and notes go: standard output, a line per event,
// written out at once so that a pipe sees each line as it happens.
class WatchOutput : public WatchListener {
 public:
  explicit WatchOutput(const WatchOptions& options) : options_(options) {}

  // Every found and gone of the watch comes through here, one record each:
  // whatever else is to record them is called from here too.
  platform::Failure Event(const WatchEvent& event) override {
    if (options_.journal != nullptr && event.kind == WatchEvent::Kind::Found) {
      app::JournalRecord record = app::FoundRecord(event.instrument.result, event.instrument.where);
      record.time = platform::LocalTimeIso8601(event.time);
      if (platform::Failure failure = options_.journal->Append(record)) {
        journalFailed_ = true;
        return failure;
      }
    }
    return platform::WriteStandard(platform::StandardStream::Output, WatchLine(event, options_.json));
  }

  void Ready(const std::string& source) override {
    if (options_.verbose) Say("vpo-identify: watching " + VisibleText(source) + "\n");
  }

  void Note(const LinkReport& report, bool unasked) override {
    if (options_.verbose || unasked)
      Say("vpo-identify: " + std::string(report.link) + ": " + VisibleText(report.outcome) + "\n");
  }

  // Whether the watch ended because the journal could not be written.
  bool JournalFailed() const { return journalFailed_; }

 private:
  const WatchOptions& options_;
  bool journalFailed_ = false;
};

}  // namespace

std::optional<std::chrono::milliseconds> WatchInterval(std::string_view text) {
  // Digits, then maybe a point and more digits: "2", "0.5", "1.", ".25".
  long long seconds = 0;
  long long ms = 0;
  int fraction = -1;  // digits after the point so far; -1 before the point
  bool digits = false;
  for (const char c : text) {
    if (c == '.' && fraction < 0) {
      fraction = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    if (fraction < 0) {
      seconds = seconds * 10 + (c - '0');
      if (seconds * 1000 > kLongestInterval.count()) return std::nullopt;
    } else if (++fraction <= 3) {
      ms += (c - '0') * (fraction == 1 ? 100 : fraction == 2 ? 10 : 1);
    }
  }
  ms += seconds * 1000;
  if (!digits || ms <= 0 || ms > kLongestInterval.count()) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

std::string WatchLine(const WatchEvent& event, bool json) {
  const std::string name(WatchEventName(event.kind));
  const std::string time = platform::LocalTimeIso8601(event.time);
  if (!json) return name + "\t" + time + "\t" + AllRows({event.instrument});
  // The object that --all prints for the instrument, "[{...}]\n", with the
  // event and its time in front of its keys.
  const std::string all = AllJson({event.instrument});
  return "{\"event\": " + JsonString(name) + ", \"time\": " + JsonString(time) + ", " +
         all.substr(2, all.size() - 5) + "}\n";
}

int WatchForInstruments(const WatchOptions& options, LineSink& listing,
                        std::unique_ptr<platform::FtdiDeviceList> ftdiList) {
  // First: the serial ports' own signal handlers, installed when the first
  // port opens, then hand on to the watch's.
  platform::Result<std::unique_ptr<platform::DeviceWatch>> devices = platform::StartDeviceWatch(true);
  if (devices.failure) {
    Say("vpo-identify: cannot watch the devices: " + VisibleText(devices.failure.text) + "\n");
    return kError;
  }
  try {
    const std::unique_ptr<platform::FtdiDeviceList> list =
        ftdiList ? std::move(ftdiList) : platform::MakeEmptyFtdiDeviceList();
    FtdiLink ftdi(*list, listing);
    HidLink hid;
    hid.LoadHidLibrary();
    WatchSettings settings;
    settings.ports = options.ports;
    settings.excluded = options.excluded;
    settings.interval = options.interval;
    WatchOutput output(options);
    const platform::Failure failure = WatchInstruments(settings, *devices.value, ftdi, hid, output);
    hid.FreeHidLibrary();
    if (!failure) return kStopped;
    if (output.JournalFailed())
      Say("vpo-identify: journal: " + VisibleText(failure.text) + "\n");
    else if (failure.kind == platform::FailureKind::WriteFailed)
      Say("vpo-identify: cannot write the output: " + failure.text + "\n");
    else
      Say("vpo-identify: watching failed: " + VisibleText(failure.text) + "\n");
  } catch (const std::exception& e) {
    Say("vpo-identify: " + VisibleText(e.what()) + "\n");
  }
  return kError;
}

}  // namespace vpo::identify
