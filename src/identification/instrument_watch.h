#pragma once
// Instruments as they are plugged in and out, for verification benches that
// take one instrument after another: a watch that reports each instrument
// when it appears and when it goes, until it is stopped.
//
// - FTDI and HID: devices of the family are found on the device lists alone,
//   by the rules of the single identification (the family's text in an FTDI
//   description; the family's HID ids, the number from the serial string),
//   looked at again whenever a USB or HID device comes or goes.
// - Serial ports that come (USB serial adapters) are probed once, a moment
//   after they appear, exactly as a press probes its port; one that cannot
//   be opened yet (its node still being set up, or held for a moment) is
//   tried again for a while. The port of an FTDI device that the FTDI list
//   has as an instrument is not probed: one instrument, one report.
// - Ports named by the caller are probed every interval, opened and closed
//   each time; an instrument that stops answering there has gone.
// Instruments present at the start are found first.

#include <chrono>
#include <string>
#include <vector>

#include "identification/instrument_survey.h"
#include "identification/link_report.h"
#include "links/ftdi_scan.h"
#include "links/hid_link.h"
#include "platform/failure.h"
#include "platform/hotplug/device_watch.h"

namespace vpo {

struct WatchSettings {
  std::vector<std::string> ports;     // probed every `interval` (checked port texts)
  std::vector<std::string> excluded;  // never probed (checked port texts)
  std::chrono::milliseconds interval{2000};
  // How long a serial port that came is left alone before it is probed (the
  // system sets its node up meanwhile), and when the device lists are looked
  // at once more after a device came or went (one on its way out may still
  // be there at the first look).
  std::chrono::milliseconds settle{200};
  // A port that came and cannot be opened yet (no node, no permission,
  // busy) is tried again this often, for this long after it came.
  std::chrono::milliseconds retryEvery{250};
  std::chrono::milliseconds retryFor{3000};
};

// One instrument found or gone.
struct WatchEvent {
  enum class Kind { Found, Gone };
  Kind kind = Kind::Found;
  std::chrono::system_clock::time_point time;
  // As it was found, also when it has gone: link, where, the three cells.
  FoundInstrument instrument;
};

// "found", "gone".
std::string_view WatchEventName(WatchEvent::Kind kind);

// Where the watch's findings go.
class WatchListener {
 public:
  virtual ~WatchListener() = default;
  // Every event of the watch passes here, and only here, in the order they
  // happen. A failure (the output cannot be written) ends the watch with it.
  virtual platform::Failure Event(const WatchEvent& event) = 0;
  // Once, when the instruments present at the start have been looked at
  // (probes of their serial ports may still run): the watch listens now,
  // to `source` (how it learns of changes, in words).
  virtual void Ready(const std::string& source) = 0;
  // What a link did, in words. `unasked`: worth saying also when nobody
  // asked (an instrument that answered the probe and could not be read).
  virtual void Note(const LinkReport& report, bool unasked) = 0;
};

// Watches until a stop is asked for through `devices` (no failure), the
// listener fails (its failure), or the device watch itself fails (its
// failure). `hid` must have been loaded. Probes still running when it ends
// are waited for, so every port is closed when it returns.
platform::Failure WatchInstruments(const WatchSettings& settings, platform::DeviceWatch& devices,
                                   FtdiLink& ftdi, HidLink& hid, WatchListener& listener);

// Where an FTDI instrument is plugged in, as the watch names it: its
// location in the device list ("loc 0x215").
std::string FtdiLocationText(uint32_t locId);

}  // namespace vpo
