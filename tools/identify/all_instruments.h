#pragma once
// vpo-identify --all: every instrument at once, for verification benches.
// The run itself, and how its result is written; main.cpp parses the
// command line and writes what this gives back.

#include <memory>
#include <string>
#include <vector>

#include "app/journal.h"
#include "identification/instrument_survey.h"
#include "links/line_sink.h"
#include "platform/ftdi/ftdi_device_list.h"

namespace vpo::identify {

struct AllOptions {
  std::vector<std::string> ports;     // --port, checked; none: every port present
  std::vector<std::string> excluded;  // --exclude, checked
  bool json = false;
  bool verbose = false;
};

struct AllRun {
  // 0 found; 1 none found; 2 error: a port that the process or the system
  // was too short of descriptors or memory to probe (the instruments found
  // are in `output` all the same), or none found where the serial ports
  // present could not be listed (no output).
  int status = 2;
  std::string output;                       // for standard output: the rows or the JSON array; "" for none
  std::vector<std::string> messages;        // for standard error, one line each with its line end
  std::vector<app::JournalRecord> records;  // for --journal: what the run found, and what failed
};

// Looks over every link. `listing` gets the FTDI device listing; `ftdiList`
// is the FTDI device list to use (null: none, the scan finds nothing).
AllRun IdentifyAll(const AllOptions& options, LineSink& listing,
                   std::unique_ptr<platform::FtdiDeviceList> ftdiList);

// One line per instrument: link, where, model, version, identifier,
// separated by tabs, control characters shown in caret notation.
std::string AllRows(const std::vector<FoundInstrument>& instruments);

// One JSON array: an object per instrument with the keys of the single
// run's object and "where".
std::string AllJson(const std::vector<FoundInstrument>& instruments);

}  // namespace vpo::identify
