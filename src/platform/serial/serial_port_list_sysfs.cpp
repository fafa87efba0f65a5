// Serial ports on Linux, from sysfs: what the kernel knows of each terminal.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <tuple>

#include "platform/serial/serial_port.h"
#include "platform/serial/serial_port_list.h"
#include "platform/serial/system_console.h"
#include "platform/serial/tty_name.h"

namespace vpo::platform {
namespace {

bool Exists(const std::string& path) {
  struct stat node {};
  return stat(path.c_str(), &node) == 0;
}

// The serial core's port type of a UART: 0 (PORT_UNKNOWN) when no hardware
// answers at its address; -1 for a terminal that is no UART of the core.
long UartType(const std::string& ttyDir) {
  std::ifstream in(ttyDir + "/type");
  long type = -1;
  if (!(in >> type)) return -1;
  return type;
}

bool HasHardware(const std::string& ttyDir, std::string_view prefix) {
  if (!Exists(ttyDir + "/device")) return false;  // a virtual terminal: console, pty, vt
  if (prefix == "ttyUSB" || prefix == "ttyACM") return true;
  return UartType(ttyDir) > 0;
}

}  // namespace

Result<std::vector<std::string>> ListSerialPorts(const PortListRoots& roots,
                                                 std::vector<SkippedPort>* skipped) {
  const std::string classDir = roots.sysfs + "/class/tty";
  DIR* dir = opendir(classDir.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return {};
    return {{},
            {FailureKind::ListFailed,
             "the serial ports present cannot be listed (" + classDir + ": " + std::strerror(errno) + ")"}};
  }
  struct Found {
    std::string prefix;
    unsigned long number = 0;
    std::string node;
    dev_t device = 0;
    bool operator<(const Found& other) const {
      return std::tie(prefix, number, node) < std::tie(other.prefix, other.number, other.node);
    }
  };
  std::vector<Found> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    std::string_view prefix;
    unsigned long number = 0;
    if (!SplitTtyName(name, &prefix, &number) || !HasHardware(classDir + "/" + std::string(name), prefix))
      continue;
    const std::string node = roots.devices + "/" + std::string(name);
    struct stat device {};
    if (stat(node.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) continue;
    found.push_back({std::string(prefix), number, node, device.st_rdev});
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  Result<std::vector<std::string>> ports;
  const SystemRoots system{roots.sysfs, roots.proc};
  for (Found& port : found) {
    // The system's console is no instrument's port. A check that cannot be
    // made leaves the port in: its open makes it again and says why.
    const Result<std::string> console =
        SystemConsoleEvidence(TerminalNames(port.node, port.device, roots.sysfs), port.device, system);
    if (!console.failure && !console.value.empty()) {
      if (skipped != nullptr) skipped->push_back({port.node, SystemConsoleReason(console.value)});
      continue;
    }
    ports.value.push_back(std::move(port.node));
  }
  return ports;
}

std::string SerialPortIdentity(std::string_view portName) {
  const std::string device = SerialDevicePath(portName);
  if (device.empty()) return std::string(portName);
  char resolved[PATH_MAX];
  if (realpath(device.c_str(), resolved) == nullptr) return device;
  return resolved;
}

}  // namespace vpo::platform
