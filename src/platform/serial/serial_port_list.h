#pragma once
// The serial ports present on this machine, found without opening any of
// them: what `vpo-identify --all` probes when no port is given, and the USB
// adapters that the port chooser offers besides COM1 to COM30.

#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vpo::platform {

// Where the list is read from (Linux; tests give trees of their own).
struct PortListRoots {
  std::string sysfs = "/sys";
  std::string devices = "/dev";
  std::string proc = "/proc";
};

// A port present that the list leaves out, and why ("the port carries the
// system console (ttyS0 in /proc/consoles)").
struct SkippedPort {
  std::string port;
  std::string why;
};

// Linux: the device node (`devices`/NAME) of every terminal in
// `sysfs`/class/tty that has hardware behind it: a USB serial adapter
// (ttyUSB*, ttyACM*), or a UART of the kernel's serial core whose port type
// is known (a ttyS node of a UART that is not fitted reports type 0 and is no
// port). Only nodes that are character devices count, and a port that
// carries the system console (system_console.h, from `sysfs` and `proc`) is
// left out, into `skipped` when given. Ordered by name, then number (ttyS2
// before ttyS10). No sysfs at all is no port.
// Windows: "COMn" for every port that the system lists under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, by number; the roots are not used and
// nothing is skipped. No such key is no port.
// Kind ListFailed when the list is there and cannot be read.
Result<std::vector<std::string>> ListSerialPorts(const PortListRoots& roots = {},
                                                 std::vector<SkippedPort>* skipped = nullptr);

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
