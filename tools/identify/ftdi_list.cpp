/*
 * Loads the FTDI device list; when the loader gives null, its reason goes to `errors` as one
 * prefixed line.
 */
#include "ftdi_list.h"

#include <string>

namespace vpo::identify {

std::unique_ptr<platform::FtdiDeviceList> LoadFtdiList(std::ostream& errors) {
  std::string problem;
  std::unique_ptr<platform::FtdiDeviceList> list = platform::LoadFtdiDeviceList(problem);
  if (!list) errors << "vpo-identify: " << problem << '\n';
  return list;
}

}  // namespace vpo::identify
