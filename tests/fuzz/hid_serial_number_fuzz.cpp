// The HID search over interfaces that say anything: any ids, serial number
// strings of any bytes or none, members without a path or that do not open.
// The number is the first two serial characters as hexadecimal digits (any
// other byte counts 0), from the first device of the family; every device
// opened is closed again except the one kept.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "links/hid_link.h"

using vpo::fuzz::Check;
using vpo::platform::HidAttributes;
using vpo::platform::HidHandle;
using vpo::platform::HidInterfaceList;

namespace {

// Each flag makes one step fail for this member: no path from the interface list, a null handle
// from OpenDevice, or false from GetAttributes or GetSerialNumberString.
struct FakeMember {
  bool hasPath = true;
  bool opens = true;
  bool attributesReadable = true;
  bool serialReadable = true;
  HidAttributes attributes;
  std::string serial;
};

// Shared by List and Library: members are indexed by interface index, open holds the handles not
// yet closed, and memberOf maps a handle to its member, with a placeholder at 0 so that the first
// handle, 1, reads memberOf[1].
struct State {
  std::vector<FakeMember> members;
  std::set<uintptr_t> open;
  uintptr_t nextHandle = 1;
  std::vector<size_t> memberOf = {0};  // handle -> member index
};

class List : public HidInterfaceList {
 public:
  explicit List(State& s) : s_(s) {}
  // The path is the member's decimal index, which OpenDevice parses back with stoul; any index
  // past the last member ends the enumeration.
  Member GetInterface(uint32_t index, std::string& path) override {
    if (index >= s_.members.size()) return Member::End;
    if (!s_.members[index].hasPath) return Member::NoPath;
    path = std::to_string(index);
    return Member::Present;
  }

 private:
  State& s_;
};

class Library : public vpo::platform::HidLibrary {
 public:
  explicit Library(State& s) : s_(s) {}
  bool Load(const std::string&) override { return true; }
  void Release() override {}
  std::unique_ptr<HidInterfaceList> ListInterfaces() override { return std::make_unique<List>(s_); }
  // Handles count up from 1, so they are never null, and each open appends to memberOf so that
  // handle n reads memberOf[n]; opening members 3 then 0 gives handles 1 and 2 and memberOf {0, 3,
  // 0}.
  HidHandle OpenDevice(const std::string& path) override {
    const size_t index = std::stoul(path);
    if (!s_.members[index].opens) return nullptr;
    const uintptr_t handle = s_.nextHandle++;
    s_.memberOf.push_back(index);
    s_.open.insert(handle);
    return reinterpret_cast<HidHandle>(handle);
  }
  bool GetAttributes(HidHandle device, HidAttributes& attributes) override {
    const FakeMember& m = MemberOf(device);
    if (!m.attributesReadable) return false;
    attributes = m.attributes;
    return true;
  }
  bool GetSerialNumberString(HidHandle device, std::string& serial) override {
    const FakeMember& m = MemberOf(device);
    if (!m.serialReadable) return false;
    serial = m.serial;
    return true;
  }
  void CloseDevice(HidHandle device) override {
    // Erasing exactly one handle catches a second close and a close of a handle that was never
    // opened.
    Check(s_.open.erase(reinterpret_cast<uintptr_t>(device)) == 1, "a device closed that was not open");
  }

 private:
  const FakeMember& MemberOf(HidHandle device) const {
    const auto handle = reinterpret_cast<uintptr_t>(device);
    // A call on a handle that is already closed fails the run before the handle is looked up.
    Check(s_.open.count(handle) == 1, "a call on a device that is not open");
    return s_.members[s_.memberOf[handle]];
  }

  State& s_;
};

// Lowercase letters and every other byte count 0, as in the expected number.
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vpo::fuzz::Input in(data, size);
  State state;
  // Each member takes one flags byte, a word for each random id, and a serial text; a zero flags
  // byte gives a member of the family whose steps all succeed.
  while (!in.Empty() && state.members.size() < 64) {
    FakeMember m;
    const uint8_t flags = in.Byte();
    m.hasPath = (flags & 1) == 0;
    m.opens = (flags & 2) == 0;
    m.attributesReadable = (flags & 4) == 0;
    m.serialReadable = (flags & 8) == 0;
    // Mostly the family's ids, so that the search gets to the serial number.
    m.attributes.VendorID = (flags & 16) ? static_cast<uint16_t>(in.Word()) : vpo::HidLink::FamilyVendorId;
    // With bit 32 clear, bit 64 chooses the alternate family product id.
    m.attributes.ProductID = (flags & 32)   ? static_cast<uint16_t>(in.Word())
                             : (flags & 64) ? vpo::HidLink::FamilyProductIdAlt
                                            : vpo::HidLink::FamilyProductId;
    // The serial is up to 255 bytes, and is empty once the input runs out.
    m.serial = in.Text(255);
    state.members.push_back(m);
  }

  vpo::HidLink link(std::make_unique<Library>(state), "fuzzed");
  link.LoadHidLibrary();
  const bool found = link.FindHidInstrument();

  // The expected instrument is the first member in interface order that has a path, opens, has
  // readable attributes and the family's ids; whether its serial can be read does not change
  // whether it is found.
  const FakeMember* first = nullptr;
  for (const FakeMember& m : state.members) {
    const bool family = m.attributes.VendorID == vpo::HidLink::FamilyVendorId &&
                        (m.attributes.ProductID == vpo::HidLink::FamilyProductId ||
                         m.attributes.ProductID == vpo::HidLink::FamilyProductIdAlt);
    if (m.hasPath && m.opens && m.attributesReadable && family) {
      first = &m;
      break;
    }
  }
  Check(found == (first != nullptr), "the family's device found or missed wrongly");
  if (first != nullptr && first->serialReadable) {
    // A missing character reads as 0, so the serial "7" gives 7 * 16 + 0 = 112.
    const auto at = [&](size_t i) {
      return i < first->serial.size() ? static_cast<unsigned char>(first->serial[i]) : 0;
    };
    Check(link.HidInstrumentNumber == HexValue(at(0)) * 16 + HexValue(at(1)), "the wrong instrument number");
  }
  if (first == nullptr || !first->serialReadable)
    Check(link.HidInstrumentNumber == 0, "a number from nowhere");
  // Only the instrument that was found may stay open; every other device that was opened must
  // already be closed.
  Check(state.open.size() == (found ? 1u : 0u), "a device left open, or the instrument's closed");
  link.FreeHidLibrary();
  Check(state.open.empty(), "a device left open after the library was released");
  return 0;
}
