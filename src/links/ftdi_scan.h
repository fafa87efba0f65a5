#pragma once
// The first link: the FTDI device list. An instrument of the family is a
// device whose description contains "ZEL-VRT"; its serial number text is the
// instrument number.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "links/line_sink.h"
#include "platform/ftdi/ftdi_device_list.h"

namespace vpo {

struct FtdiScanResult {
  bool found = false;
  std::string serial;  // Windows-1251 bytes, as the device list holds them
};

// A device of the family, where the list has it.
struct FtdiFamilyDevice {
  uint32_t index = 0;       // its place in the list, from 0
  std::string serial;       // Windows-1251 bytes, as the device list holds them
  std::string description;  // Windows-1251 bytes, as the device list holds them
  uint32_t locId = 0;       // where it is plugged in, as the list says (LocId)
};

class FtdiLink {
 public:
  static constexpr std::string_view FamilyTag = "ZEL-VRT";

  FtdiLink(platform::FtdiDeviceList& list, LineSink& listing);

  // Lists every device into the listing (index, serial, description: three
  // lines each) and reports the last device of the family with its serial.
  FtdiScanResult ScanFtdiDevices();

  // How many devices the last scan listed.
  uint32_t DevicesListed() const { return listed_; }
  // Every device of the family that the last scan listed, in list order (the
  // scan's own result is the last of them).
  const std::vector<FtdiFamilyDevice>& FamilyDevices() const { return family_; }
  // Why the last scan's list calls failed; kind None when they did not.
  const platform::Failure& LastFailure() const { return failure_; }

  // Status of the last list call made by the last scan (0 before any scan):
  // the link's state, open to tests and diagnostics; only the scan writes it.
  uint32_t FtdiStatus = 0;

 private:
  void NoteFailure(const char* call);

  platform::FtdiDeviceList& list_;
  LineSink& listing_;
  uint32_t listed_ = 0;
  std::vector<FtdiFamilyDevice> family_;
  platform::Failure failure_;
};

}  // namespace vpo
