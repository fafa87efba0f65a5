#include "identification/link_set.h"

#include <utility>

namespace vpo {

namespace {

// The list of a machine without FTDI devices.
class NoFtdiDeviceList final : public platform::FtdiDeviceList {
 public:
  platform::FtdiStatusCode CreateDeviceInfoList(uint32_t* count) override {
    if (count != nullptr) *count = 0;
    return platform::kFtdiOk;
  }
  platform::FtdiStatusCode GetDeviceInfoList(platform::FtdiDeviceNode*, uint32_t* count) override {
    if (count != nullptr) *count = 0;
    return platform::kFtdiOk;
  }
};

}  // namespace

LinkSet::LinkSet(const PortChooser& port, LineSink& listing, std::unique_ptr<platform::FtdiDeviceList> ftdiList,
                 std::string hidLibrary)
    : ftdiList_(ftdiList ? std::move(ftdiList) : std::make_unique<NoFtdiDeviceList>()),
      ftdi_(*ftdiList_, listing),
      serial_(port),
      hid_(hidLibrary.empty() ? platform::DefaultHidLibraryName() : std::move(hidLibrary)) {}

}  // namespace vpo
