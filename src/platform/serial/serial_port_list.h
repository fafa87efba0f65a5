#pragma once
// The serial ports present on this machine, found without opening any of
// them: what `vpo-identify --all` probes when no port is given.

#include <string>
#include <string_view>
#include <vector>

namespace vpo::platform {

// Linux: the device node (`deviceDir`/NAME) of every terminal in
// `sysfsRoot`/class/tty that has hardware behind it: a USB serial adapter
// (ttyUSB*, ttyACM*), or a UART of the kernel's serial core whose port type
// is known (a ttyS node of a UART that is not fitted reports type 0 and is no
// port). Only nodes that are character devices count. Ordered by name, then
// number (ttyS2 before ttyS10).
// Windows: "COMn" for every port that the system lists under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, by number; the two folders are not used.
std::vector<std::string> ListSerialPorts(const std::string& sysfsRoot = "/sys",
                                         const std::string& deviceDir = "/dev");

// What a port name leads to, for telling whether two names are one port:
// Linux: the device, symbolic links followed ("COM1" and "/dev/ttyS0" are
// one port; so are /dev/serial/by-id/... and the ttyUSB node it points to);
// Windows: the COM name without "\\.\", in upper case.
std::string SerialPortIdentity(std::string_view portName);

}  // namespace vpo::platform
