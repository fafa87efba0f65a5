#pragma once
// Every instrument at once, for verification benches with several
// instruments attached: every device of the family on the FTDI list, every
// given serial port probed at the same time, every device of the family on
// USB HID. The window keeps its one port and its one sequence
// (identification.h); this is for the command-line identifier.

#include <cstddef>
#include <string>
#include <vector>

#include "identification/identification.h"
#include "identification/link_report.h"
#include "links/ftdi_scan.h"
#include "links/hid_link.h"
#include "platform/failure.h"

namespace vpo {

struct FoundInstrument {
  FoundBy link = FoundBy::None;
  // Where it was found: FTDI, its index in the list ("0", "1", ...); serial,
  // the port's device (Linux, "/dev/ttyUSB0") or COM name (Windows, "COM12");
  // HID, the device path.
  std::string where;
  IdentificationResult result;  // the three cells, as the window would show them
};

// How one serial port fared.
struct SerialPortOutcome {
  enum class Kind {
    Found,           // answered the probe, and its word was read
    NoAnswer,        // opened, probed, nothing answered
    NotOpened,       // not probed: busy, absent, refused
    WordReadFailed,  // answered the probe, then the word read failed
  };
  std::string port;   // the port text, as given
  std::string where;  // as in FoundInstrument
  Kind kind = Kind::NoAnswer;
  uint16_t word = 0;  // Found: the word at address 82
  // The link's failure: why the port was not opened, why its line failed,
  // or why the word read gave up.
  platform::Failure failure;
};

// The ports to probe: `candidates` in their order, without those that lead
// to the same port as an earlier one or as one of `excluded`.
std::vector<std::string> PortsToProbe(const std::vector<std::string>& candidates,
                                      const std::vector<std::string>& excluded);

// Probes every port at the same time, each with the link of the window (a
// port of its own, opened exclusively, stale input dropped, closed on every
// path), and reads word 82 of each that answers. At most `maxThreads` ports
// are worked on at once. Outcomes in the order of `ports`.
std::vector<SerialPortOutcome> ProbeSerialPorts(const std::vector<std::string>& ports,
                                                size_t maxThreads = 256);

struct InstrumentSurvey {
  // FTDI in list order, then serial in port order, then HID in enumeration
  // order.
  std::vector<FoundInstrument> instruments;
  // What each link did, and why it failed where it did: one line for the
  // FTDI list, one per serial port, one per HID device of the family (or one
  // saying there is none).
  std::vector<LinkReport> reports;
  // Those of the reports that name a port whose instrument answered the
  // probe and then could not be read: probably an instrument, and not among
  // `instruments`.
  std::vector<LinkReport> unread;
};

// The FTDI scan (its listing goes where the link's listing goes), the serial
// ports, then HID, which must have been loaded.
InstrumentSurvey SurveyInstruments(FtdiLink& ftdi, const std::vector<std::string>& ports, HidLink& hid);

}  // namespace vpo
