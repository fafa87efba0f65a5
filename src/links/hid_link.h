#pragma once
// The third link: the first USB HID device of the family (vendor 0x0483,
// product 0x9912 or 0x3257); its USB serial number's first two characters,
// read as hexadecimal, are the instrument number.
//
// The HID support library is loaded once, when the main window is built
// (LoadHidLibrary), and released when it is destroyed (FreeHidLibrary). When
// the library or any of its entry points is missing, HID support is
// unavailable for the whole run and every search returns false.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/hid_library.h"

namespace vpo {

// A device of the family found by a search for every instrument at once.
struct HidInstrument {
  std::string path;         // the device path, as the platform names it
  uint16_t number = 0;      // 0 to 255, by the same rule as the single search
  bool serialRead = false;  // false: the serial number could not be read, and the number is 0
};

class HidLink {
 public:
  static constexpr uint16_t FamilyVendorId = 0x0483;
  static constexpr uint16_t FamilyProductId = 0x9912;
  static constexpr uint16_t FamilyProductIdAlt = 0x3257;
  // 259 characters and a terminator.
  static constexpr size_t HidDevicePathSize = 260;

  explicit HidLink(std::string libraryName = platform::DefaultHidLibraryName());
  // Over another backend (tests).
  HidLink(std::unique_ptr<platform::HidLibrary> library, std::string libraryName);
  ~HidLink();
  HidLink(const HidLink&) = delete;
  HidLink& operator=(const HidLink&) = delete;

  // Once, when the main window is built.
  void LoadHidLibrary();
  // From FormDestroy: closes the kept device, then releases the library.
  void FreeHidLibrary();

  // A fresh search of the present HID interfaces; true when a device of the
  // family was found. It stays open, and its serial number (when readable)
  // sets HidInstrumentNumber.
  bool FindHidInstrument();

  // Every device of the family, in enumeration order: each opened, its serial
  // number read and closed again. The kept device, its path and
  // HidInstrumentNumber stay as they are. Empty when HID support is
  // unavailable or the list cannot be made (LastFailure says why).
  std::vector<HidInstrument> FindHidInstruments();

  bool HidAvailable() const { return available_; }
  // Why loading the library or the last search's list failed; kind None
  // when neither did.
  const platform::Failure& LastFailure() const;

  // '0'..'9' give 0..9, 'A'..'F' give 10..15, every other byte 0.
  static int HexDigitValue(uint8_t character);

  // The link's state, open to tests and diagnostics; only the link writes
  // it. The device kept by the last successful search (null: none; the link
  // closes it) and its path, cut to 259 characters.
  platform::HidHandle HidDeviceHandle = nullptr;
  char HidDevicePath[HidDevicePathSize] = {};
  // 0 to 255; 0 until a serial number has been read in this run.
  uint16_t HidInstrumentNumber = 0;

 private:
  void CloseKeptDevice();
  // Opens the present interfaces in turn and hands each one of the family,
  // open, to `take`, which returns true to end the search there (it then owns
  // the handle) or false to go on (it has closed it). Every other member
  // opened is closed. True when `take` ended the search.
  bool SearchFamily(const std::function<bool(platform::HidHandle, const std::string&)>& take);
  static uint16_t NumberOf(const std::string& serial);

  std::unique_ptr<platform::HidLibrary> library_;
  std::string libraryName_;
  bool available_ = false;
};

}  // namespace vpo
