#pragma once
// Where an instrument was found, named as vpo-identify --all names it: for
// records that say where each identification looked (the journal).

#include <string>

#include "identification/identification.h"
#include "identification/link_set.h"

namespace vpo {

// A serial port's place: its device on Linux ("/dev/ttyUSB0"), its COM name
// on Windows ("COM12", without the "\\.\" of the device namespace).
std::string SerialPortPlace(const std::string& portName);

// Where the identification over `links` that gave `result` found the
// instrument: FTDI, its index in the list ("0"); serial, the port's place;
// HID, the device path. When none found it (or the identification ended in
// an error, `result` null), the place of the serial port that was asked, or
// "" when the port text named none.
std::string WhereFound(const LinkSet& links, const IdentificationResult* result);

}  // namespace vpo
