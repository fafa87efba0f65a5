// The Linux backend over stand-in hidapi libraries built by the tests: the
// library is opened by name, every entry point must be there, the search
// runs over hidapi's enumeration, and wide serial strings become numbers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "links/hid_link.h"
#include "support/stand_in_hidapi.h"

namespace vpo {
namespace {

// RTLD_NOLOAD returns a handle only when the library is already in the process, and that handle
// adds a reference, so it is closed again at once to leave the reference count as it was.
bool IsLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Loads the complete stand-in through the link and holds a reference of its
// own, so the stand-in's counters outlive the link's release.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_.LoadHidLibrary();
    ASSERT_TRUE(link_.HidAvailable());
    // RTLD_NOLOAD succeeds here only because link_ has already loaded the library just above, so
    // this line must come after LoadHidLibrary.
    handle_ = dlopen(VPO_STAND_IN_FULL, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr);
    // These two entry points exist only in the VPO_STAND_IN_FULL library; they let a test script
    // the enumeration and read back how often each hidapi call was made.
    setDevices_ = reinterpret_cast<StandInSetDevicesFn>(dlsym(handle_, "stand_in_set_devices"));
    counters_ = reinterpret_cast<StandInCountersFn>(dlsym(handle_, "stand_in_counters"));
    ASSERT_NE(setDevices_, nullptr);
    ASSERT_NE(counters_, nullptr);
  }
  void TearDown() override {
    // The link lets go of its reference first; the library stays mapped until handle_ is closed,
    // so counters read in a test body after FreeHidLibrary are still valid.
    link_.FreeHidLibrary();
    if (handle_ != nullptr) dlclose(handle_);
  }
  void SetDevices(const std::vector<StandInDevice>& devices) {
    // The device count is passed as int, so a vector of more than INT_MAX entries would not fit.
    setDevices_(devices.data(), static_cast<int>(devices.size()));
  }
  StandInCounters Counters() { return counters_(); }

  // Built before SetUp runs, naming the full library by path; nothing is loaded until SetUp calls
  // LoadHidLibrary.
  HidLink link_{VPO_STAND_IN_FULL};
  void* handle_ = nullptr;
  StandInSetDevicesFn setDevices_ = nullptr;
  StandInCountersFn counters_ = nullptr;
};

// A library that cannot be found leaves the link unusable but harmless: the failure says
// LibraryMissing and names the file, repeated searches stay false, and freeing leaves the number
// at 0.
TEST(HidLibraryLoad, MissingLibraryLeavesHidUnavailable) {
  HidLink link("libvpo-no-such-hidapi.so.0");
  link.LoadHidLibrary();
  EXPECT_FALSE(link.HidAvailable());
  EXPECT_EQ(link.LastFailure().kind, platform::FailureKind::LibraryMissing);
  EXPECT_NE(link.LastFailure().text.find("libvpo-no-such-hidapi.so.0"), std::string::npos)
      << link.LastFailure().text;
  EXPECT_FALSE(link.FindHidInstrument());
  EXPECT_FALSE(link.FindHidInstrument());
  link.FreeHidLibrary();
  EXPECT_EQ(link.HidInstrumentNumber, 0);
}

// A library that loads but lacks one entry point counts as missing too, and is unloaded before
// LoadHidLibrary returns, so IsLoaded is already false on the next line.
TEST(HidLibraryLoad, LibraryWithoutManufacturerStringIsReleasedAndUnused) {
  HidLink link(VPO_STAND_IN_NO_MANUFACTURER);
  link.LoadHidLibrary();
  EXPECT_FALSE(link.HidAvailable());
  EXPECT_EQ(link.LastFailure().kind, platform::FailureKind::LibraryMissing);
  EXPECT_NE(link.LastFailure().text.find("lacks hid_get_manufacturer_string"), std::string::npos)
      << link.LastFailure().text;
  EXPECT_FALSE(IsLoaded(VPO_STAND_IN_NO_MANUFACTURER)) << "released at once";
  EXPECT_FALSE(link.FindHidInstrument());
  EXPECT_FALSE(link.FindHidInstrument());
}

// Load, free and load again must each map and unmap the library; the inner scope ends with the
// library loaded so that the destructor's release can be seen.
TEST(HidLibraryLoad, FreeReleasesTheLibrary) {
  {
    HidLink link(VPO_STAND_IN_FULL);
    link.LoadHidLibrary();
    EXPECT_TRUE(link.HidAvailable());
    EXPECT_TRUE(IsLoaded(VPO_STAND_IN_FULL));
    link.FreeHidLibrary();
    EXPECT_FALSE(IsLoaded(VPO_STAND_IN_FULL));
    link.LoadHidLibrary();
    EXPECT_TRUE(IsLoaded(VPO_STAND_IN_FULL));
  }
  EXPECT_FALSE(IsLoaded(VPO_STAND_IN_FULL)) << "released on destruction";
}

// Skipped where the system hidapi is absent; the probe is closed before the default-constructed
// link tries to load it.
TEST(HidLibraryLoad, SystemHidapiLoadsWhereInstalled) {
  void* probe = dlopen(platform::DefaultHidLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (probe == nullptr) GTEST_SKIP() << "libhidapi-hidraw.so.0 is not installed";
  dlclose(probe);
  HidLink link;
  link.LoadHidLibrary();
  EXPECT_TRUE(link.HidAvailable());
}

// Without devices, hid_init still runs once, but no device is opened.
TEST_F(StandInTest, NoDeviceFindsNothingAndOpensNothing) {
  EXPECT_FALSE(link_.FindHidInstrument());
  StandInCounters c = Counters();
  EXPECT_EQ(c.inits, 1);
  EXPECT_EQ(c.opens, 0);
}

// Vendor 0x0483 with product 0x9912 or 0x3257 is the family. In this order hidraw0, hidraw2
// (fails), hidraw3 and hidraw4 are opened, which gives 4 opens; hidraw0 and hidraw3 are closed,
// which gives 2; the entry without a path is never opened, and the search stops at hidraw4. "3A01"
// gives 3*16+10 = 58.
TEST_F(StandInTest, FirstFamilyDeviceInEnumerationOrderIsKeptOpen) {
  SetDevices({
      {"/dev/hidraw0", 0x0483, 0x9913, L"11", 1},  // another product: closed
      {nullptr, 0x0483, 0x9912, L"22", 1},         // no path: skipped
      {"/dev/hidraw2", 0x0483, 0x9912, L"33", 0},  // cannot be opened
      {"/dev/hidraw3", 0x1234, 0x9912, L"44", 1},  // another vendor: closed
      {"/dev/hidraw4", 0x0483, 0x3257, L"3A01", 1},
      {"/dev/hidraw5", 0x0483, 0x9912, L"FF", 1},  // never opened
  });
  ASSERT_TRUE(link_.FindHidInstrument());
  EXPECT_EQ(link_.HidInstrumentNumber, 58);
  EXPECT_STREQ(link_.HidDevicePath, "/dev/hidraw4");
  StandInCounters c = Counters();
  EXPECT_EQ(c.enumerations, 1);
  EXPECT_EQ(c.frees, 1);
  EXPECT_EQ(c.opens, 4);
  EXPECT_EQ(c.closes, 2);
  EXPECT_EQ(c.openDevices, 1);
  EXPECT_EQ(c.serialReads, 1);
  EXPECT_EQ(c.manufacturerReads, 0);

  // Searching again opens the device once more and closes the old handle.
  ASSERT_TRUE(link_.FindHidInstrument());
  // The handle from the first search is closed when the second search keeps its new one, so only
  // one device is open.
  EXPECT_EQ(Counters().openDevices, 1);

  link_.FreeHidLibrary();
  c = Counters();
  EXPECT_EQ(c.openDevices, 0);
  // Freeing the library closes the kept device and calls hid_exit once.
  EXPECT_EQ(c.exits, 1);
}

// A null serial still counts as a match; the number is then 0.
TEST_F(StandInTest, UnreadableSerialStillFindsTheDeviceWithNumber0) {
  SetDevices({{"/dev/hidraw0", 0x0483, 0x9912, nullptr, 1}});
  ASSERT_TRUE(link_.FindHidInstrument());
  EXPECT_EQ(link_.HidInstrumentNumber, 0);
}

struct WideSerialCase {
  const wchar_t* serial;
  uint16_t number;
};

// Used by GoogleTest to name each case; wide characters are printed as hex code points, since the
// stream cannot show them as text.
void PrintTo(const WideSerialCase& c, std::ostream* os) {
  *os << "serial";
  for (const wchar_t* p = c.serial; *p != L'\0'; ++p)
    *os << " U+" << std::hex << static_cast<uint32_t>(*p) << std::dec;
  *os << " gives " << c.number;
}

class WideSerialTest : public StandInTest, public ::testing::WithParamInterface<WideSerialCase> {};

// The serial is converted from wide characters to bytes before the hex rule is applied. "3a" gives
// 3*16 + 0 = 48 because lower case counts 0, and "9" gives 9*16 = 144 because the missing second
// character counts 0.
TEST_P(WideSerialTest, NumberFromTheConvertedSerial) {
  SetDevices({{"/dev/hidraw0", 0x0483, 0x9912, GetParam().serial, 1}});
  ASSERT_TRUE(link_.FindHidInstrument());
  EXPECT_EQ(link_.HidInstrumentNumber, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WideSerialTest,
    ::testing::Values(WideSerialCase{L"3A01", 58}, WideSerialCase{L"3a", 48}, WideSerialCase{L"FF", 255},
                      WideSerialCase{L"G7", 7}, WideSerialCase{L"9", 144}, WideSerialCase{L"", 0},
                      WideSerialCase{L"\u04165", 5},       // Cyrillic: a byte >= 0x80
                      WideSerialCase{L"\u4E2D5", 5},       // no form in the code page
                      WideSerialCase{L"\U0001F6005", 5},   // outside the BMP
                      WideSerialCase{L"\uFF21\uFF22", 0},  // full-width A B: no look-alikes
                      WideSerialCase{L"A\u4E2D", 160}));   // the second position holds one

}  // namespace
}  // namespace vpo
