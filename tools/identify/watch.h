#pragma once
// vpo-identify --watch: instruments reported as they are plugged in and out,
// until Ctrl+C or SIGTERM. main.cpp parses the command line; this runs the
// watch and writes its events, one line each.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/journal.h"
#include "identification/instrument_watch.h"
#include "links/line_sink.h"
#include "platform/ftdi/ftdi_device_list.h"

namespace vpo::identify {

struct WatchOptions {
  std::vector<std::string> ports;     // --port, checked: probed every interval
  std::vector<std::string> excluded;  // --exclude, checked
  std::chrono::milliseconds interval{2000};
  bool json = false;
  bool verbose = false;
  // --journal: each instrument found is recorded there before its line is
  // written (a gone is no identification); null for none.
  const app::Journal* journal = nullptr;
};

// --interval's text: a positive number of seconds ("2", "0.5"), at most a
// day, taken to the millisecond; nothing when it is not one.
std::optional<std::chrono::milliseconds> WatchInterval(std::string_view text);

// Watches until Ctrl+C or SIGTERM (0), or until the output or the journal
// cannot be written or the watch itself fails (2, with the reason on
// standard error). `listing`
// gets the FTDI device listing of every look at the list; `ftdiList` is the
// FTDI device list to use (null: none).
int WatchForInstruments(const WatchOptions& options, LineSink& listing,
                        std::unique_ptr<platform::FtdiDeviceList> ftdiList);

// The line written for an event: the event, the time, then the row of --all
// (link, where, model, version, identifier), separated by tabs; with `json`,
// one JSON object with the keys of --all's objects after "event" and "time".
std::string WatchLine(const WatchEvent& event, bool json);

}  // namespace vpo::identify
