// The HID search over a scripted backend: which members are opened, closed,
// kept, and what number a serial string gives.
#include "links/hid_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vpo {
namespace {

using platform::HidAttributes;
using platform::HidHandle;
using platform::HidInterfaceList;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The defaults (vendor 0x0483, product 0x9912, serial "3A01") make a member that matches and gives
// number 58; each flag turns off one step of the search for that member.
struct FakeMember {
  std::string path;
  uint16_t vendor = 0x0483;
  uint16_t product = 0x9912;
  std::string serial = "3A01";
  bool hasPath = true;
  bool opens = true;
  bool attributesReadable = true;
  bool serialReadable = true;
};

// Everything the backend was asked, for the tests to look at.
struct FakeState {
  bool libraryPresent = true;
  bool listCreatable = true;
  std::vector<FakeMember> members;

  std::vector<std::string> loads;
  int releases = 0;
  int listsMade = 0;
  int listsDestroyed = 0;
  std::vector<std::string> opened;  // paths, in order
  std::vector<HidHandle> closed;
  std::set<HidHandle> open;
  int serialReads = 0;
  // Handles start at 0x100 and only grow, so every handle is non-null and different from every
  // other.
  uintptr_t nextHandle = 0x100;
  // Maps each handle ever handed out to its member index. Entries are kept after close, so lookups
  // still work, but GetAttributes and GetSerialNumberString report a closed handle through the
  // open set.
  std::vector<std::pair<HidHandle, size_t>> handleMember;

  const FakeMember* MemberOf(HidHandle h) const {
    for (auto& [handle, index] : handleMember)
      if (handle == h) return &members[index];
    return nullptr;
  }
};

class FakeList : public HidInterfaceList {
 public:
  // Made and destroyed counts are compared by the tests to prove that the search frees every list
  // it makes.
  explicit FakeList(FakeState& state) : state_(state) { ++state_.listsMade; }
  ~FakeList() override { ++state_.listsDestroyed; }
  // Past the last member the list reports End; a member without a path reports NoPath and leaves
  // path untouched.
  Member GetInterface(uint32_t index, std::string& path) override {
    if (index >= state_.members.size()) return Member::End;
    if (!state_.members[index].hasPath) return Member::NoPath;
    path = state_.members[index].path;
    return Member::Present;
  }

 private:
  FakeState& state_;
};

class FakeLibrary : public platform::HidLibrary {
 public:
  explicit FakeLibrary(FakeState& state) : state_(state) {}
  // Every load attempt is recorded by name; the result follows libraryPresent.
  bool Load(const std::string& name) override {
    state_.loads.push_back(name);
    loaded_ = state_.libraryPresent;
    return loaded_;
  }
  // Releasing while any device is still open fails the test, which checks that devices are closed
  // before the library goes.
  void Release() override {
    EXPECT_TRUE(state_.open.empty()) << "library released with a device still open";
    ++state_.releases;
    loaded_ = false;
  }
  std::unique_ptr<HidInterfaceList> ListInterfaces() override {
    EXPECT_TRUE(loaded_);
    if (!state_.listCreatable) return nullptr;
    return std::make_unique<FakeList>(state_);
  }
  // Every attempt is recorded, failed ones too, in the order made. The first member with that path
  // decides: nullptr when it will not open or when no member has the path.
  HidHandle OpenDevice(const std::string& path) override {
    EXPECT_TRUE(loaded_);
    state_.opened.push_back(path);
    for (size_t i = 0; i < state_.members.size(); ++i) {
      if (state_.members[i].path != path) continue;
      if (!state_.members[i].opens) return nullptr;
      auto h = reinterpret_cast<HidHandle>(state_.nextHandle++);
      state_.open.insert(h);
      state_.handleMember.emplace_back(h, i);
      return h;
    }
    return nullptr;
  }
  bool GetAttributes(HidHandle h, HidAttributes& a) override {
    EXPECT_TRUE(state_.open.count(h)) << "attributes of a device that is not open";
    const FakeMember* m = state_.MemberOf(h);
    if (m == nullptr || !m->attributesReadable) return false;
    a.VendorID = m->vendor;
    a.ProductID = m->product;
    return true;
  }
  // The read is counted before the outcome is known, so failed reads are counted as well.
  bool GetSerialNumberString(HidHandle h, std::string& serial) override {
    EXPECT_TRUE(state_.open.count(h)) << "serial of a device that is not open";
    ++state_.serialReads;
    const FakeMember* m = state_.MemberOf(h);
    if (m == nullptr || !m->serialReadable) return false;
    serial = m->serial;
    return true;
  }
  // erase must remove exactly one handle; closing twice or closing an unknown handle fails the
  // test.
  void CloseDevice(HidHandle h) override {
    EXPECT_EQ(state_.open.erase(h), 1u) << "closed a device that is not open";
    state_.closed.push_back(h);
  }

 private:
  FakeState& state_;
  bool loaded_ = false;
};

class HidLinkTest : public ::testing::Test {
 protected:
  // Each link gets a library object bound to the shared state_, so several links in one test all
  // record into the same counters.
  std::unique_ptr<HidLink> MakeLink() {
    auto link = std::make_unique<HidLink>(std::make_unique<FakeLibrary>(state_), "stand-in.so");
    link->LoadHidLibrary();
    return link;
  }
  static FakeMember Member(std::string path, uint16_t vendor = 0x0483, uint16_t product = 0x9912) {
    FakeMember m;
    m.path = std::move(path);
    m.vendor = vendor;
    m.product = product;
    return m;
  }
  FakeState state_;
};

// All 256 byte values are tried: only '0'–'9' and 'A'–'F' have a value, and lower-case hex and
// every other byte count 0.
TEST(HexDigitValue, UpperCaseHexDigitsOnlyEveryOtherByteCountsZero) {
  for (int c = 0; c < 256; ++c) {
    int expected = 0;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(HidLink::HexDigitValue(static_cast<uint8_t>(c)), expected) << "byte " << c;
  }
}

// The list is made and destroyed even when it is empty, and the kept handle and path stay empty.
TEST_F(HidLinkTest, NoDeviceReturnsFalseAndReleasesTheList) {
  auto link = MakeLink();
  EXPECT_FALSE(link->FindHidInstrument());
  EXPECT_EQ(state_.listsMade, 1);
  EXPECT_EQ(state_.listsDestroyed, 1);
  EXPECT_THAT(state_.opened, IsEmpty());
  EXPECT_EQ(link->HidDeviceHandle, nullptr);
  EXPECT_STREQ(link->HidDevicePath, "");
}

TEST_F(HidLinkTest, ListThatCannotBeMadeReturnsFalse) {
  state_.listCreatable = false;
  state_.members = {Member("a")};
  auto link = MakeLink();
  EXPECT_FALSE(link->FindHidInstrument());
  EXPECT_THAT(state_.opened, IsEmpty());
}

// "no-path" never reaches OpenDevice. "locked" is tried but returns no handle, so it is not
// closed. The three that open but do not match are closed, and "family" (product 0x3257) is kept.
TEST_F(HidLinkTest, MembersThatDoNotMatchAreClosedAndPassedOver) {
  FakeMember unreadable = Member("no-attributes");
  unreadable.attributesReadable = false;
  FakeMember locked = Member("locked");
  locked.opens = false;
  FakeMember noPath = Member("no-path");
  noPath.hasPath = false;
  state_.members = {Member("other-product", 0x0483, 0x9913),
                    Member("other-vendor", 0x0484, 0x9912),
                    unreadable,
                    locked,
                    noPath,
                    Member("family", 0x0483, 0x3257)};
  auto link = MakeLink();

  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_THAT(state_.opened,
              ElementsAre("other-product", "other-vendor", "no-attributes", "locked", "family"));
  EXPECT_EQ(state_.closed.size(), 3u);  // the three opened that did not match
  ASSERT_EQ(state_.open.size(), 1u);
  EXPECT_EQ(*state_.open.begin(), link->HidDeviceHandle);
  EXPECT_STREQ(link->HidDevicePath, "family");
  EXPECT_EQ(link->HidInstrumentNumber, 58);
  EXPECT_EQ(state_.listsDestroyed, 1);
}

// The search stops at the first match, so the second member's "FF" is never read.
TEST_F(HidLinkTest, FirstMatchWinsAndTheSecondIsNeverOpened) {
  state_.members = {Member("first", 0x0483, 0x3257), Member("second")};
  state_.members[1].serial = "FF";
  auto link = MakeLink();
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_THAT(state_.opened, ElementsAre("first"));
  EXPECT_STREQ(link->HidDevicePath, "first");
  EXPECT_EQ(link->HidInstrumentNumber, 58);
}

// Every instrument at once: each device of the family, none kept open, and
// the single search's state left as it was.
TEST_F(HidLinkTest, EveryDeviceOfTheFamilyInEnumerationOrder) {
  FakeMember locked = Member("locked");
  locked.opens = false;
  FakeMember mute = Member("mute", 0x0483, 0x3257);
  mute.serialReadable = false;
  state_.members = {
      Member("first"), Member("other-product", 0x0483, 0x9913), locked, Member("alt", 0x0483, 0x3257), mute,
      Member("last")};
  state_.members[3].serial = "FF00";
  state_.members[5].serial = "07";
  auto link = MakeLink();
  // The serial of "first" is changed after this search, so FindHidInstruments must read it afresh
  // ("10" gives 16) while HidInstrumentNumber keeps 58.
  ASSERT_TRUE(link->FindHidInstrument());  // keeps "first", number 58
  const HidHandle kept = link->HidDeviceHandle;
  state_.members[0].serial = "10";

  const std::vector<HidInstrument> found = link->FindHidInstruments();

  // "other-product" does not match and "locked" does not open, which leaves four. "FF00" gives 255
  // and "07" gives 7; "mute" gives 0 with serialRead false.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].path, "first");
  EXPECT_EQ(found[0].number, 16);
  EXPECT_EQ(found[1].path, "alt");
  EXPECT_EQ(found[1].number, 255);
  EXPECT_EQ(found[2].path, "mute");
  EXPECT_FALSE(found[2].serialRead);
  EXPECT_EQ(found[2].number, 0);  // not the number of the device before it
  EXPECT_EQ(found[3].path, "last");
  EXPECT_EQ(found[3].number, 7);
  EXPECT_TRUE(found[3].serialRead);
  // Only the device kept by the single search is still open.
  EXPECT_EQ(state_.open, std::set<HidHandle>{kept});
  EXPECT_EQ(link->HidDeviceHandle, kept);
  EXPECT_STREQ(link->HidDevicePath, "first");
  EXPECT_EQ(link->HidInstrumentNumber, 58);
  EXPECT_EQ(state_.listsDestroyed, state_.listsMade);
}

// With no list, and again with no library, the result is empty and nothing is opened.
TEST_F(HidLinkTest, EveryDeviceFindsNothingWithoutTheLibraryOrAList) {
  state_.listCreatable = false;
  auto link = MakeLink();
  EXPECT_THAT(link->FindHidInstruments(), IsEmpty());
  state_.libraryPresent = false;
  auto without = MakeLink();
  EXPECT_THAT(without->FindHidInstruments(), IsEmpty());
  EXPECT_THAT(state_.opened, IsEmpty());
}

// The length is stored separately so that a serial can hold any bytes; the CASE macro takes it
// from sizeof minus the terminator.
struct SerialCase {
  const char* serial;
  size_t length;
  uint16_t number;
};

// Bytes outside printable ASCII are shown as \x escapes so that a failing case stays readable.
void PrintTo(const SerialCase& c, std::ostream* os) {
  *os << "serial \"";
  for (size_t i = 0; i < c.length; ++i) {
    auto byte = static_cast<unsigned char>(c.serial[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      *os << c.serial[i];
    } else {
      *os << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
    }
  }
  *os << "\" gives " << c.number;
}

class SerialNumberTest : public HidLinkTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialNumberTest, FirstTwoCharactersReadAsUpperCaseHex) {
  state_.members = {Member("dev")};
  state_.members[0].serial.assign(GetParam().serial, GetParam().length);
  auto link = MakeLink();
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_EQ(link->HidInstrumentNumber, GetParam().number);
}

#define CASE(text, number)         \
  SerialCase {                     \
    text, sizeof(text) - 1, number \
  }
// For example "G7" gives 0*16+7 = 7 because 'G' is not a hex digit, "\xC0\x31" gives 0*16+1 = 1,
// and "00" gives 0.
INSTANTIATE_TEST_SUITE_P(Table, SerialNumberTest,
                         ::testing::Values(CASE("3A", 58), CASE("3A01", 58), CASE("3a", 48), CASE("FF", 255),
                                           CASE("G7", 7), CASE("9", 144), CASE("", 0), CASE("00", 0),
                                           CASE("\xC0\x31", 1),  // a Cyrillic letter counts 0
                                           CASE("?5", 5)));      // a character without a form
#undef CASE

// A serial that cannot be read does not reset the number. The first search gives 0 only because
// the number starts at 0; after "7F" (127) an unreadable serial keeps 127.
TEST_F(HidLinkTest, UnreadableSerialStillFindsAndKeepsTheNumber) {
  state_.members = {Member("dev")};
  state_.members[0].serialReadable = false;
  auto link = MakeLink();
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_EQ(link->HidInstrumentNumber, 0);
  EXPECT_NE(link->HidDeviceHandle, nullptr);

  state_.members[0].serialReadable = true;
  state_.members[0].serial = "7F";
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_EQ(link->HidInstrumentNumber, 127);

  state_.members[0].serialReadable = false;
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_EQ(link->HidInstrumentNumber, 127);

  state_.members.clear();  // nothing found: the number stays
  EXPECT_FALSE(link->FindHidInstrument());
  EXPECT_EQ(link->HidInstrumentNumber, 127);
}

// The second search closes the first handle, keeps the new one, and reads "12" as 1*16+2 = 18.
TEST_F(HidLinkTest, SecondSearchReopensAndReplacesTheKeptDevice) {
  state_.members = {Member("first-path")};
  auto link = MakeLink();
  ASSERT_TRUE(link->FindHidInstrument());
  HidHandle firstHandle = link->HidDeviceHandle;

  state_.members = {Member("second-path")};
  state_.members[0].serial = "12";
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_THAT(state_.opened, ElementsAre("first-path", "second-path"));
  EXPECT_NE(link->HidDeviceHandle, firstHandle);
  EXPECT_THAT(state_.closed, ElementsAre(firstHandle));
  EXPECT_EQ(state_.open.size(), 1u);
  EXPECT_STREQ(link->HidDevicePath, "second-path");
  EXPECT_EQ(link->HidInstrumentNumber, 18);
}

// The path is 300 characters long: OpenDevice gets it whole, while HidDevicePath keeps only the
// first 259 characters.
TEST_F(HidLinkTest, LongPathIsOpenedWholeAndKeptCutTo259Characters) {
  std::string path(300, 'p');
  for (size_t i = 0; i < path.size(); ++i) path[i] = static_cast<char>('a' + i % 26);
  state_.members = {Member(path)};
  auto link = MakeLink();
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_THAT(state_.opened, ElementsAre(path));
  EXPECT_EQ(std::strlen(link->HidDevicePath), 259u);
  EXPECT_EQ(std::string(link->HidDevicePath), path.substr(0, 259));
  EXPECT_EQ(link->HidInstrumentNumber, 58);

  // A shorter path afterwards leaves nothing of the longer one.
  state_.members = {Member("short")};
  ASSERT_TRUE(link->FindHidInstrument());
  EXPECT_STREQ(link->HidDevicePath, "short");
}

// One load attempt is made and no list is ever asked for; since nothing was loaded, destruction
// calls Release zero times.
TEST_F(HidLinkTest, MissingLibraryMakesEverySearchFalseWithoutCalls) {
  state_.libraryPresent = false;
  state_.members = {Member("dev")};
  auto link = MakeLink();
  EXPECT_THAT(state_.loads, ElementsAre("stand-in.so"));
  EXPECT_FALSE(link->HidAvailable());
  EXPECT_FALSE(link->FindHidInstrument());
  EXPECT_FALSE(link->FindHidInstrument());
  EXPECT_EQ(state_.listsMade, 0);
  link.reset();
  EXPECT_EQ(state_.releases, 0);
}

// Release itself checks that no device is still open, so this test also proves the order
// close-then-release. After freeing, searches fail, and destruction does not release a second
// time.
TEST_F(HidLinkTest, FreeClosesTheKeptDeviceThenReleases) {
  state_.members = {Member("dev")};
  auto link = MakeLink();
  ASSERT_TRUE(link->FindHidInstrument());
  link->FreeHidLibrary();
  EXPECT_EQ(state_.closed.size(), 1u);
  EXPECT_TRUE(state_.open.empty());
  EXPECT_EQ(state_.releases, 1);
  EXPECT_FALSE(link->FindHidInstrument());
  link.reset();  // nothing more to release
  EXPECT_EQ(state_.releases, 1);
}

// Destroying the link without freeing it first runs the same close-then-release sequence.
TEST_F(HidLinkTest, DestructionClosesTheKeptDeviceThenReleases) {
  state_.members = {Member("dev")};
  auto link = MakeLink();
  ASSERT_TRUE(link->FindHidInstrument());
  link.reset();
  EXPECT_TRUE(state_.open.empty());
  EXPECT_EQ(state_.releases, 1);
}

}  // namespace
}  // namespace vpo
