#pragma once
// Linux only: whether a terminal carries the kernel's console, as servers,
// virtual machines and single-board computers have it on their first UART.
// Such a port is the system's, not an instrument's: setting it to 9600 bit/s
// and writing into it would reconfigure the console for whoever uses it.
// Decided from sysfs and /proc alone; nothing is opened.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/failure.h"

namespace vpo::platform {

struct SystemRoots {
  std::string sysfs = "/sys";
  std::string proc = "/proc";
};

// The names that the terminal at `path` (device number `device`) goes by:
// its node's own name, the name of the node that links lead to with its
// folders under /dev ("ttyUSB0" for a /dev/serial/by-id link, "pts/3"), and
// its name in sysfs.
std::vector<std::string> TerminalNames(const std::string& path, dev_t device,
                                       const std::string& sysfsRoot = "/sys");

// Where the system says that the terminal known by `names` and `device`
// carries the console, in words ("ttyS0 in /proc/consoles"); "" when nothing
// says so. Asked: the serial core's own flag (/sys/class/tty/NAME/console),
// the consoles in use (/sys/class/tty/console/active, /proc/consoles) and
// the console= options of the kernel command line (/proc/cmdline). A table
// that is not there says nothing; one that cannot be read gives kind
// CheckFailed.
Result<std::string> SystemConsoleEvidence(const std::vector<std::string>& names, dev_t device,
                                          const SystemRoots& roots = {});

// The reason why such a port is not opened, with the evidence.
inline std::string SystemConsoleReason(const std::string& evidence) {
  return "the port carries the system console (" + evidence + ")";
}

}  // namespace vpo::platform
