#pragma once
// The FTDI device list of the identifier. On Windows ftd2xx.dll is bound at
// run time, not when the program is loaded: without the vendor's driver the
// identifier says so on standard error and goes on with the serial port and
// USB HID, and --help and --version never need the library.

#include <memory>
#include <ostream>

#include "platform/ftdi_device_list.h"

namespace vpo::identify {

// The list, or null (no FTDI list: every scan finds nothing) after a line
// "vpo-identify: <why>" on `errors`.
std::unique_ptr<platform::FtdiDeviceList> LoadFtdiList(std::ostream& errors);

}  // namespace vpo::identify
