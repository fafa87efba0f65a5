#pragma once
// The serial ports present on this machine, found without opening any of
// them: what `vpo-identify --all` probes when no port is given, and the USB
// adapters that the port chooser offers besides COM1 to COM30.

#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vpo::platform {

// Linux: the device node (`deviceDir`/NAME) of every terminal in
// `sysfsRoot`/class/tty that has hardware behind it: a USB serial adapter
// (ttyUSB*, ttyACM*), or a UART of the kernel's serial core whose port type
// is known (a ttyS node of a UART that is not fitted reports type 0 and is no
// port). Only nodes that are character devices count. Ordered by name, then
// number (ttyS2 before ttyS10). No sysfs at all is no port.
// Windows: "COMn" for every port that the system lists under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, by number; the two folders are not used.
// No such key is no port.
// Kind ListFailed when the list is there and cannot be read.
Result<std::vector<std::string>> ListSerialPorts(const std::string& sysfsRoot = "/sys",
                                                 const std::string& deviceDir = "/dev");

// What a port name leads to, for telling whether two names are one port:
// Linux: the device, symbolic links followed ("COM1" and "/dev/ttyS0" are
// one port; so are /dev/serial/by-id/... and the ttyUSB node it points to);
// Windows: the COM name without "\\.\", in upper case.
std::string SerialPortIdentity(std::string_view portName);

// USB serial adapters present now (/dev/ttyACM*, /dev/ttyUSB* under
// `deviceDir`), full paths in natural order (ttyUSB2 before ttyUSB10); none
// when `deviceDir` cannot be read. Always empty on Windows, where they are
// COM ports like any other.
std::vector<std::string> ListUsbSerialDevices(const std::string& deviceDir = "/dev");

}  // namespace vpo::platform
