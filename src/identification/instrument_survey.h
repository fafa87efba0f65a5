#pragma once
// Every instrument at once, for verification benches with several
// instruments attached: every device of the family on the FTDI list, every
// given serial port probed at the same time, every device of the family on
// USB HID. The window keeps its one port and its one sequence
// (identification.h); this is for the command-line identifier.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "identification/identification.h"
#include "identification/link_report.h"
#include "links/ftdi_scan.h"
#include "links/hid_link.h"
#include "links/serial_link.h"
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
    NotReopened,     // answered the probe, then did not open for the word read (busy, gone)
  };
  std::string port;   // the port text, as given
  std::string where;  // as in FoundInstrument
  Kind kind = Kind::NoAnswer;
  uint16_t word = 0;  // Found: the word at address 82
  // The link's failure: why the port was not opened (for the probe or for
  // the word read), why its line failed, or why the word read gave up. Kind
  // OutOfResources: the process or the system was short of descriptors or
  // memory, and nothing is known about the port.
  platform::Failure failure;
  // What the port's latest open could not make sure of ("" when nothing).
  std::string note;
};

// The ports to probe: `candidates` in their order, without those that lead
// to the same port as an earlier one or as one of `excluded`.
std::vector<std::string> PortsToProbe(const std::vector<std::string>& candidates,
                                      const std::vector<std::string>& excluded);

// One port as the window's sequence has it, on `link`: the probe, then the
// word at address 82 when something answered. `text` is the port text that
// `link`'s chooser gives.
SerialPortOutcome ProbePort(SerialLink& link, const std::string& text);

// What one port's probe holds open at its busiest: the port itself, the
// kernel's device tables read before it is opened, and the look over the
// processes for another holder of the device (a folder and an entry at a
// time), with room for a lock file.
inline constexpr size_t kDescriptorsPerPort = 6;
// Left over for the rest of the process while ports are probed.
inline constexpr size_t kDescriptorsSpare = 4;
inline constexpr size_t kMostPortsAtOnce = 256;

// How many of `ports` ports to work on at the same time, with
// `freeDescriptors` free (nothing: no limit): as many as the descriptors
// allow, at most kMostPortsAtOnce, and always at least one.
size_t PortsAtOnce(size_t ports, std::optional<size_t> freeDescriptors);

// Probes every port, each with the link of the window (a port of its own,
// opened exclusively, stale input dropped, closed on every path), and reads
// word 82 of each that answers. `atOnce` ports are worked on at the same time
// (fewer when no more threads can be had); the rest wait for a turn. A port
// that the process was too short of descriptors or memory to probe is tried
// again alone once the others are done; one that cannot be tried even so
// keeps kind OutOfResources. Outcomes in the order of `ports`.
std::vector<SerialPortOutcome> ProbeSerialPorts(const std::vector<std::string>& ports, size_t atOnce);

// What the survey says of one port: how it fared (found, no answer to the
// probe, not opened and why, answered and then failed or did not open again
// for the word read), with the failure placed at the port.
LinkReport SerialPortReport(const SerialPortOutcome& outcome);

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
  // Those that name a port that the process or the system was too short of
  // descriptors or memory to probe: an instrument there would be missing
  // from `instruments`.
  std::vector<LinkReport> unprobed;
};

// The FTDI scan (its listing goes where the link's listing goes), the serial
// ports (as many at a time as the process's free descriptors allow), then
// HID, which must have been loaded.
InstrumentSurvey SurveyInstruments(FtdiLink& ftdi, const std::vector<std::string>& ports, HidLink& hid);

}  // namespace vpo
