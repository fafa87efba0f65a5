// The port chooser's text and item index to the port name. Nothing is
// opened here: COM names are real serial ports.
#include "links/serial_port_names.h"

#include <gtest/gtest.h>

#include "links/fixed_port_chooser.h"
#include "platform/serial/serial_port.h"

namespace vpo {
namespace {

struct NameCase {
  const char* text;
  int index;
  const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << "'" << c.text << "' index " << c.index;
}

class PortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameTest, NamesThePort) {
  const NameCase& c = GetParam();
  const platform::Result<std::string> name = ComPortName(c.text, c.index);
  EXPECT_EQ(name.value, c.name) << "text '" << c.text << "' index " << c.index;
  EXPECT_FALSE(name.failure) << name.failure.text;
}

INSTANTIATE_TEST_SUITE_P(ListItems, PortNameTest,
                         ::testing::Values(NameCase{"COM1", -1, "COM1"},  // the initial text, nothing chosen
                                           NameCase{"COM1", 0, "COM1"}, NameCase{"COM5", 4, "COM5"},
                                           NameCase{"COM9", 8, "COM9"}, NameCase{"COM10", 9, "\\\\.\\COM10"},
                                           NameCase{"COM30", 29, "\\\\.\\COM30"},
                                           // From index 9 the table decides; the text is not used.
                                           NameCase{"xxxx", 15, "\\\\.\\COM16"},
                                           // The boundary, with texts that no other rule reads:
                                           // index 8 takes the fourth character, index 9 the table.
                                           NameCase{"xyz7", 8, "COM7"}, NameCase{"xyz7", 9, "\\\\.\\COM10"},
                                           NameCase{"COMX", 8, "COMX"}, NameCase{"COMX", 9, "\\\\.\\COM10"}));

INSTANTIATE_TEST_SUITE_P(
    TypedTexts, PortNameTest,
    ::testing::Values(NameCase{"COM7", -1, "COM7"},
                      // COM and a number 1..4096 is that port, whatever the index.
                      NameCase{"COM12", -1, "\\\\.\\COM12"}, NameCase{"com12", -1, "\\\\.\\COM12"},
                      NameCase{"COM256", -1, "\\\\.\\COM256"}, NameCase{"COM4096", -1, "\\\\.\\COM4096"},
                      NameCase{"COM05", -1, "COM5"}, NameCase{"COM3", 12, "COM3"},
                      NameCase{"COM12", 3, "\\\\.\\COM12"},
                      // Blanks around the text do not count.
                      NameCase{"COM12 ", -1, "\\\\.\\COM12"}, NameCase{"  COM3  ", -1, "COM3"},
                      // Exactly four characters: COM and the fourth one.
                      NameCase{"abc5", -1, "COM5"}, NameCase{" abc5 ", -1, "COM5"},
                      NameCase{"COMX", -1, "COMX"}, NameCase{"COM0", -1, "COM0"},
                      // Characters, not bytes: "Порт" is 4 characters, 8 UTF-8 bytes.
                      NameCase{"Порт", -1, "COM\xF2"}));

// Texts that name no port give no name, and a failure that names the text.
TEST(PortNameFailure, TextsThatNameNoPortGiveNoNameWhateverTheIndex) {
  for (const char* text : {"COM1O", "COM12a", "COM 12", "xyz12", "COM99999999999", "COM4097", "COM00",
                           "\\\\.\\COM3", "hello world"}) {
    for (int index : {-1, 0, 8}) {
      const platform::Result<std::string> name = ComPortName(text, index);
      EXPECT_EQ(name.value, "") << "'" << text << "' index " << index;
      EXPECT_EQ(name.failure.kind, platform::FailureKind::BadPortName) << text;
      EXPECT_NE(name.failure.text.find(std::string("\"") + text + "\""), std::string::npos)
          << name.failure.text;
    }
  }
}

// A device path where ports have them (Linux), as it stands without its
// blanks; elsewhere it names no port.
TEST(PortNameDevicePath, IsThePathWhereThePlatformHasThem) {
  for (const NameCase& c :
       {NameCase{"/dev/pts/3", -1, "/dev/pts/3"}, NameCase{"\t /dev/pts/3 ", -1, "/dev/pts/3"},
        NameCase{"/dev/ttyUSB0", 30, "/dev/ttyUSB0"}}) {
    if (platform::SerialPortsHaveDevicePaths()) {
      EXPECT_EQ(ComPortName(c.text, c.index).value, c.name) << c.text;
    } else {
      EXPECT_EQ(ComPortName(c.text, c.index).failure.kind, platform::FailureKind::BadPortName) << c.text;
    }
  }
  // A NUL would cut the path short: another device than the one named.
  EXPECT_EQ(ComPortName(std::string("/dev/pts/3\0/x", 13), -1).failure.kind,
            platform::FailureKind::BadPortName);
  EXPECT_FALSE(CommandLinePortText(std::string("/dev/pts/3\0/x", 13)));
  EXPECT_FALSE(CommandLinePortText("/ab")) << "shorter than the port box takes";
}

TEST(PortNameFailure, ShortTextsAreOutOfRangeWhateverTheIndex) {
  for (const char* text : {"", "C", "COM", "Пор", "   ", " CO "}) {
    for (int index : {-1, 0, 8, 9, 29}) {
      const platform::Result<std::string> name = ComPortName(text, index);
      EXPECT_EQ(name.value, "") << "'" << text << "' index " << index;
      ASSERT_EQ(name.failure.kind, platform::FailureKind::OutOfRange) << "'" << text << "' index " << index;
      EXPECT_NE(name.failure.text.find(std::string("\"") + text + "\""), std::string::npos)
          << name.failure.text;
      EXPECT_NE(name.failure.text.find("4 символов"), std::string::npos) << name.failure.text;
    }
  }
}

// The command line takes exact port names only; what it takes names the
// same port through the port chooser as it would in the window.
TEST(CommandLinePortText, TakesExactNamesOnly) {
  struct Case {
    const char* text;
    const char* chooserText;  // nullptr: refused
    const char* port;
  };
  const Case cases[] = {
      {"COM1", "COM1", "COM1"},
      {"com7", "COM7", "COM7"},
      {"COM12", "COM12", "\\\\.\\COM12"},
      {"\\\\.\\COM12", "COM12", "\\\\.\\COM12"},
      {"\\\\.\\COM3", "COM3", "COM3"},
      {"COM05", "COM5", "COM5"},
      {"COM4096", "COM4096", "\\\\.\\COM4096"},
      {"COM12 ", nullptr, nullptr},
      {" COM1", nullptr, nullptr},
      {"COM1x", nullptr, nullptr},
      {"COM1O", nullptr, nullptr},
      {"xyz1", nullptr, nullptr},
      {"abc5", nullptr, nullptr},
      {"COMX", nullptr, nullptr},
      {"COM0", nullptr, nullptr},
      {"COM4097", nullptr, nullptr},
      {"COM", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"\\\\.\\xyz1", nullptr, nullptr},
      {"/dev/pts/3 ", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> text = CommandLinePortText(c.text);
    if (c.chooserText == nullptr) {
      EXPECT_FALSE(text) << "'" << c.text << "' taken as " << text.value_or("");
      continue;
    }
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.chooserText);
    const FixedPortChooser chooser(*text);
    EXPECT_EQ(ComPortName(chooser.PortText(), chooser.PortItemIndex()).value, c.port) << c.text;
  }
  EXPECT_EQ(CommandLinePortText("/dev/pts/3").has_value(), platform::SerialPortsHaveDevicePaths());
}

TEST(PortChoices, ThirtyComPortsThenUsbDevices) {
  const auto items = SerialPortChoices();
  ASSERT_GE(items.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(items[i], "COM" + std::to_string(i + 1));
  for (size_t i = 30; i < items.size(); ++i)
    EXPECT_TRUE(items[i].starts_with("/dev/ttyUSB") || items[i].starts_with("/dev/ttyACM")) << items[i];
}

// A fixed text stands where a typed or picked text would: the item index is
// that of the list item with exactly that text, as if it had been picked.
TEST(FixedPortChooser, ItemIndexIsThatOfTheEqualListItem) {
  struct Case {
    const char* text;
    int index;
  };
  for (const Case& c :
       {Case{"COM1", 0}, Case{"COM9", 8}, Case{"COM10", 9}, Case{"COM30", 29}, Case{"COM31", -1},
        Case{"com1", -1}, Case{"COM1 ", -1}, Case{"/dev/pts/3", -1}, Case{"", -1}}) {
    const FixedPortChooser chooser(c.text);
    EXPECT_EQ(chooser.PortItemIndex(), c.index) << c.text;
    EXPECT_EQ(chooser.PortText(), c.text);
  }
}

}  // namespace
}  // namespace vpo
