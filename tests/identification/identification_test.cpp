/*
 * Tests IdentifyInstrument against a scripted set of links that logs each call and answers from
 * its public fields. The search asks the FTDI list, then probes the serial link and reads a word,
 * then asks HID, and the first link that finds an instrument ends it. The model text is
 * ModelPrefix followed by the FTDI serial or a decimal number. The tests also cover the blank
 * result when nothing is found, and an exception thrown by a link.
 */
#include "identification/identification.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "links/errors.h"

namespace vpo {
namespace {

// Records which link operations ran, in order, and answers from a script.
class ScriptedLinks : public InstrumentLinks {
 public:
  // An empty optional means the FTDI list holds no instrument; any value, even an empty string,
  // counts as found.
  std::optional<std::string> ftdiSerial;  // set: the FTDI list holds an instrument
  // Tests set 1 so the probe finds an instrument and the word is read; the default 0 moves the
  // search on to HID.
  uint32_t probe = 0;
  int32_t word = 0;
  bool hid = false;
  uint16_t hidNumber = 0;
  bool throwInWordRead = false;
  std::vector<std::string> calls;

  FtdiScanResult ScanFtdiDevices() override {
    calls.push_back("ftdi");
    return {ftdiSerial.has_value(), ftdiSerial.value_or("")};
  }
  uint32_t ProbeInstrument() override {
    calls.push_back("probe");
    return probe;
  }
  int32_t ReadInstrumentWord(uint8_t address) override {
    calls.push_back("word " + std::to_string(address));
    // Lets a test check that IdentifyInstrument lets an exception from a link escape.
    if (throwInWordRead) throw Error("silent");
    return word;
  }
  bool FindHidInstrument() override {
    calls.push_back("hid");
    return hid;
  }
  uint16_t HidInstrumentNumber() const override { return hidNumber; }
};

const std::string kPrefix(ModelPrefix);

TEST(IdentificationTest, FtdiFoundStopsTheSearch) {
  ScriptedLinks links;
  links.ftdiSerial = "A1B2";
  links.probe = 1;
  links.hid = true;
  const auto result = IdentifyInstrument(links);
  EXPECT_EQ(result.link, FoundBy::Ftdi);
  EXPECT_EQ(result.model, kPrefix + "A1B2");
  EXPECT_EQ(result.version, "V10.20");
  EXPECT_EQ(result.digitalId, "365855C93D425F2EAA3A55EEB4813D26");
  // Only "ftdi" is logged, so once FTDI finds an instrument the probe and HID are never asked,
  // even though both would answer.
  EXPECT_THAT(links.calls, testing::ElementsAre("ftdi"));
}

TEST(IdentificationTest, FtdiSerialIsTakenUnchanged) {
  // The serial is copied byte for byte: empty, padded with spaces, or bytes that are not valid
  // text.
  for (std::string serial : {std::string(), std::string(" a1 "), std::string("\xC0\xFF", 2)}) {
    ScriptedLinks links;
    links.ftdiSerial = serial;
    EXPECT_EQ(IdentifyInstrument(links).model, kPrefix + serial);
  }
}

TEST(IdentificationTest, SerialWordIsShownInDecimal) {
  struct Case {
    int32_t word;
    const char* text;
  };
  // 65535 and 32768 sit at 16-bit edges; both must print as plain positive decimals, e.g. 32768 as
  // "32768".
  for (const Case& c : {Case{1234, "1234"}, Case{0, "0"}, Case{65535, "65535"}, Case{32768, "32768"}}) {
    ScriptedLinks links;
    links.probe = 1;
    links.word = c.word;
    links.hid = true;
    const auto result = IdentifyInstrument(links);
    EXPECT_EQ(result.link, FoundBy::Serial);
    EXPECT_EQ(result.model, kPrefix + c.text);
    EXPECT_EQ(result.version, "V10.20");
    // The serial number is the word at address 82, and HID is skipped even though it would answer.
    EXPECT_THAT(links.calls, testing::ElementsAre("ftdi", "probe", "word 82"));
  }
}

TEST(IdentificationTest, HidIsAskedLastAndGivesItsNumber) {
  ScriptedLinks links;
  links.hid = true;
  links.hidNumber = 18;
  const auto result = IdentifyInstrument(links);
  EXPECT_EQ(result.link, FoundBy::Hid);
  EXPECT_EQ(result.model, kPrefix + "18");
  EXPECT_EQ(result.digitalId, "365855C93D425F2EAA3A55EEB4813D26");
  EXPECT_THAT(links.calls, testing::ElementsAre("ftdi", "probe", "hid"));
}

TEST(IdentificationTest, NothingFoundGivesThreeBlanks) {
  ScriptedLinks links;
  const auto result = IdentifyInstrument(links);
  EXPECT_FALSE(result.found());
  EXPECT_EQ(result.model, " ");
  EXPECT_EQ(result.version, " ");
  EXPECT_EQ(result.digitalId, " ");
  EXPECT_EQ(LinkName(result.link), "");
}

TEST(IdentificationTest, ExceptionInALinkPassesThrough) {
  ScriptedLinks links;
  links.probe = 1;
  links.throwInWordRead = true;
  EXPECT_THROW(IdentifyInstrument(links), Error);
}

TEST(IdentificationTest, DecimalTextHasNoPaddingOrSign) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(7), "7");
  EXPECT_EQ(DecimalText(10), "10");
  // 4294967295 is the largest uint32_t value, and it must print in full.
  EXPECT_EQ(DecimalText(4294967295u), "4294967295");
}

}  // namespace
}  // namespace vpo
