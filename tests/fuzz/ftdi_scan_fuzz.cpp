// The FTDI scan over a device list that says anything: any statuses, counts
// that disagree with the nodes, texts that fill their fields without a NUL.
// Nothing is read past a node's field or past the nodes that were filled,
// the listing has three lines per listed device, and the instrument found is
// the last listed device whose description holds the family's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "links/ftdi_scan.h"

using vpo::fuzz::Check;
using vpo::platform::FtdiDeviceNode;
using vpo::platform::FtdiStatusCode;

namespace {

// Device lists hold a few dozen devices: counts stay below this, so that a
// run tries list shapes rather than allocations.
constexpr uint32_t kMostDevices = 300;

class FuzzedList : public vpo::platform::FtdiDeviceList {
 public:
  std::vector<FtdiDeviceNode> nodes;
  FtdiStatusCode createStatus = 0, getStatus = 0;
  uint32_t createCount = 0, getCount = 0;
  bool getCountOwn = false;  // the second call reports getCount, not what it copied

  FtdiStatusCode CreateDeviceInfoList(uint32_t* count) override {
    *count = createCount;
    return createStatus;
  }
  FtdiStatusCode GetDeviceInfoList(FtdiDeviceNode* out, uint32_t* count) override {
    const size_t n = std::min<size_t>(*count, nodes.size());
    std::copy_n(nodes.begin(), n, out);
    *count = getCountOwn ? getCount : static_cast<uint32_t>(n);
    return getStatus;
  }
};

class Lines : public vpo::LineSink {
 public:
  std::vector<std::string> lines;
  void AppendLine(std::string_view line) override { lines.emplace_back(line); }
};

template <size_t N>
void Fill(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vpo::fuzz::Input in(data, size);
  FuzzedList list;
  list.createStatus = in.Byte() % 4 == 0 ? in.Byte() : 0;
  list.getStatus = in.Byte() % 4 == 0 ? in.Byte() : 0;
  list.createCount = in.Word() % kMostDevices;
  list.getCountOwn = in.Byte() % 2 == 0;
  list.getCount = in.Word();
  while (!in.Empty() && list.nodes.size() < kMostDevices) {
    FtdiDeviceNode node{};
    node.Flags = in.Byte();
    node.ID = in.Word();
    // Texts as long as their field leave it without a NUL.
    Fill(node.SerialNumber, in.Text(sizeof node.SerialNumber));
    std::string description = in.Text(sizeof node.Description);
    if (in.Byte() % 3 == 0)
      description.insert(std::min<size_t>(description.size(), in.Byte() % 8), "ZEL-VRT");
    Fill(node.Description, description);
    list.nodes.push_back(node);
  }

  Lines sink;
  vpo::FtdiLink link(list, sink);
  const vpo::FtdiScanResult result = link.ScanFtdiDevices();

  // What the scan should have seen: at most the nodes that the second call
  // filled into the room that the first call's count made.
  size_t listed = 0;
  if (list.createCount != 0 && list.getStatus == 0) {
    const size_t filled = std::min<size_t>(list.createCount, list.nodes.size());
    const uint32_t reported = list.getCountOwn ? list.getCount : static_cast<uint32_t>(filled);
    listed = std::min<size_t>(reported, list.createCount);
  }
  Check(link.DevicesListed() == listed, "the scan listed another number of devices");
  Check(sink.lines.size() == 3 * listed, "not three lines per listed device");
  bool found = false;
  std::string serial;
  for (size_t i = 0; i < listed; ++i) {
    // Nodes past the ones filled are the scan's own zero-filled room.
    const FtdiDeviceNode node = i < list.nodes.size() ? list.nodes[i] : FtdiDeviceNode{};
    Check(sink.lines[3 * i] == std::to_string(i), "a wrong index line");
    Check(sink.lines[3 * i + 1] == FieldText(node.SerialNumber), "a serial number read past its field");
    Check(sink.lines[3 * i + 2] == FieldText(node.Description), "a description read past its field");
    if (FieldText(node.Description).find("ZEL-VRT") != std::string::npos) {
      found = true;
      serial = FieldText(node.SerialNumber);
    }
  }
  Check(result.found == found, "the family's device found or missed wrongly");
  Check(result.serial == serial, "the wrong serial number for the instrument");
  return 0;
}
