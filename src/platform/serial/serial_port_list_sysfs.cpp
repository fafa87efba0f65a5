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

Result<std::vector<std::string>> ListSerialPorts(const std::string& sysfsRoot, const std::string& deviceDir) {
  const std::string classDir = sysfsRoot + "/class/tty";
  DIR* dir = opendir(classDir.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return {};
    return {{},
            {FailureKind::ListFailed,
             "the serial ports present cannot be listed (" + classDir + ": " + std::strerror(errno) + ")"}};
  }
  std::vector<std::tuple<std::string, unsigned long, std::string>> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    std::string_view prefix;
    unsigned long number = 0;
    if (!SplitTtyName(name, &prefix, &number) || !HasHardware(classDir + "/" + std::string(name), prefix))
      continue;
    const std::string node = deviceDir + "/" + std::string(name);
    struct stat device {};
    if (stat(node.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) continue;
    found.emplace_back(std::string(prefix), number, node);
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  Result<std::vector<std::string>> ports;
  for (auto& port : found) ports.value.push_back(std::move(std::get<2>(port)));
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
