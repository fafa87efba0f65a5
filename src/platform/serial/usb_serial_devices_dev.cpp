// USB serial adapters on Linux: their nodes in /dev, as the port chooser
// offers them.
#include <dirent.h>

#include <algorithm>
#include <tuple>

#include "platform/serial/serial_port_list.h"
#include "platform/serial/tty_name.h"

namespace vpo::platform {

std::vector<std::string> ListUsbSerialDevices(const std::string& deviceDir) {
  DIR* dir = opendir(deviceDir.c_str());
  if (!dir) return {};
  // (prefix, number, name): ttyACM before ttyUSB, then by number.
  std::vector<std::tuple<std::string, unsigned long, std::string>> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    std::string_view prefix;
    unsigned long number = 0;
    if (SplitTtyName(name, &prefix, &number) && (prefix == "ttyACM" || prefix == "ttyUSB"))
      found.emplace_back(std::string(prefix), number, std::string(name));
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  const std::string base = deviceDir.ends_with('/') ? deviceDir : deviceDir + "/";
  for (const auto& f : found) paths.push_back(base + std::get<2>(f));
  return paths;
}

}  // namespace vpo::platform
