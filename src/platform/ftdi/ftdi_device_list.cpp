/*
 * A device list that always succeeds with no devices, for a program that has no library to read.
 */
#include "platform/ftdi/ftdi_device_list.h"

namespace vpo::platform {

namespace {

class EmptyFtdiDeviceList final : public FtdiDeviceList {
 public:
  FtdiStatusCode CreateDeviceInfoList(uint32_t* count) override {
    if (count != nullptr) *count = 0;
    return kFtdiOk;
  }
  FtdiStatusCode GetDeviceInfoList(FtdiDeviceNode*, uint32_t* count) override {
    // The node buffer is never touched; only a non-null count is set, to 0.
    if (count != nullptr) *count = 0;
    return kFtdiOk;
  }
};

}  // namespace

std::unique_ptr<FtdiDeviceList> MakeEmptyFtdiDeviceList() {
  return std::make_unique<EmptyFtdiDeviceList>();
}

}  // namespace vpo::platform
