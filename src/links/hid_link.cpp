/*
 * Finds USB HID devices of the family, by vendor and product id, through a loadable HID library.
 * Either the first such device is kept open with its path and number, or every one is opened, read
 * and closed. Both searches go through SearchFamily, which opens each interface in turn and hands
 * family members to a callback. The loaded flag guards every search and the release. The
 * instrument number comes from the first two serial characters, read as hexadecimal.
 */
#include "links/hid_link.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vpo {
namespace {

bool IsFamily(const platform::HidAttributes& attributes) {
  if (attributes.VendorID != HidLink::FamilyVendorId) return false;
  return attributes.ProductID == HidLink::FamilyProductId ||
         attributes.ProductID == HidLink::FamilyProductIdAlt;
}

// The byte at `index`, or 0 past the end (the terminator, and the missing
// second character of a one-character serial).
uint8_t ByteAt(const std::string& text, size_t index) {
  return index < text.size() ? static_cast<uint8_t>(text[index]) : 0;
}

}  // namespace

HidLink::HidLink(std::string libraryName)
    : HidLink(platform::MakeSystemHidLibrary(), std::move(libraryName)) {}

HidLink::HidLink(std::unique_ptr<platform::HidLibrary> library, std::string libraryName)
    : library_(std::move(library)), libraryName_(std::move(libraryName)) {}

HidLink::~HidLink() {
  FreeHidLibrary();
}

void HidLink::LoadHidLibrary() {
  if (available_) return;
  // A load that fails leaves available_ false, so a later call tries again; a null backend never
  // loads.
  available_ = library_ && library_->Load(libraryName_);
}

const platform::Failure& HidLink::LastFailure() const {
  static const platform::Failure kNoBackend{platform::FailureKind::LibraryMissing,
                                            "no HID support in this build"};
  // Without a backend, a static LibraryMissing failure is returned, so the reference stays valid
  // after the call.
  return library_ ? library_->LastFailure() : kNoBackend;
}

void HidLink::FreeHidLibrary() {
  if (!available_) return;
  // The kept handle is closed through the library, so this has to happen before the library is
  // released.
  CloseKeptDevice();
  library_->Release();
  available_ = false;
}

void HidLink::CloseKeptDevice() {
  if (HidDeviceHandle == nullptr) return;
  library_->CloseDevice(HidDeviceHandle);
  HidDeviceHandle = nullptr;
}

int HidLink::HexDigitValue(uint8_t character) {
  // 0x30 is '0' and 0x37 is 'A' minus 10, so 'C' (0x43) gives 12; lowercase letters give 0.
  if (character >= '0' && character <= '9') return character - 0x30;
  if (character >= 'A' && character <= 'F') return character - 0x37;
  return 0;
}

uint16_t HidLink::NumberOf(const std::string& serial) {
  // For example, "1A..." gives 1*16+10 = 26, "7" alone gives 7*16+0 = 112, and an empty serial
  // gives 0; at most 15*16+15 = 255.
  return static_cast<uint16_t>(HexDigitValue(ByteAt(serial, 0)) * 16 + HexDigitValue(ByteAt(serial, 1)));
}

bool HidLink::SearchFamily(const std::function<bool(platform::HidHandle, const std::string&)>& take) {
  if (!available_) return false;
  std::unique_ptr<platform::HidInterfaceList> list = library_->ListInterfaces();
  if (!list) return false;

  std::string path;
  for (uint32_t index = 0;; ++index) {
    // The buffer is reused for every member, so it is cleared first; otherwise a member that
    // writes nothing would carry the previous path.
    path.clear();
    platform::HidInterfaceList::Member member = list->GetInterface(index, path);
    if (member == platform::HidInterfaceList::Member::End) break;
    // A member without a path is skipped; only End stops the loop.
    if (member == platform::HidInterfaceList::Member::NoPath) continue;

    platform::HidHandle device = library_->OpenDevice(path);
    // An interface that cannot be opened is skipped, and the search goes on.
    if (device == nullptr) continue;

    platform::HidAttributes attributes;
    if (!library_->GetAttributes(device, attributes) || !IsFamily(attributes)) {
      library_->CloseDevice(device);
      continue;
    }
    // The family device is handed over still open, so a take that returns false must close it
    // itself.
    if (take(device, path)) return true;
  }
  return false;
}

bool HidLink::FindHidInstrument() {
  return SearchFamily([this](platform::HidHandle device, const std::string& path) {
    // A device kept by an earlier search is the same instrument opened once
    // more, or one that has gone: either way the new handle replaces it.
    if (device != HidDeviceHandle) CloseKeptDevice();
    HidDeviceHandle = device;
    // Longer paths are cut: a 300-byte path copies 259 bytes and puts the terminator at index 259.
    size_t length = std::min(path.size(), HidDevicePathSize - 1);
    std::memcpy(HidDevicePath, path.data(), length);
    HidDevicePath[length] = '\0';

    std::string serial;
    // An unreadable serial leaves the number from an earlier search in place.
    if (library_->GetSerialNumberString(device, serial)) HidInstrumentNumber = NumberOf(serial);
    return true;
  });
}

std::vector<HidInstrument> HidLink::FindHidInstruments() {
  std::vector<HidInstrument> found;
  SearchFamily([&](platform::HidHandle device, const std::string& path) {
    HidInstrument instrument;
    instrument.path = path;
    std::string serial;
    instrument.serialRead = library_->GetSerialNumberString(device, serial);
    if (instrument.serialRead) instrument.number = NumberOf(serial);
    // Each device is closed at once, so this search never touches the kept handle.
    library_->CloseDevice(device);
    found.push_back(std::move(instrument));
    // Returning false walks every interface, so SearchFamily's own result is not needed here.
    return false;
  });
  return found;
}

}  // namespace vpo
