// Windows error codes in words: the system's text on one line, then the
// number, as every Windows backend puts them into a failure's text.
#include "platform/windows_error.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

namespace vpo::platform {
namespace {

TEST(WindowsErrorText, TheSystemsTextOnOneLineThenTheNumber) {
  for (const unsigned long error : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_MOD_NOT_FOUND}) {
    const std::string text = WindowsErrorText(error);
    const std::string number = " (error " + std::to_string(error) + ")";
    ASSERT_GT(text.size(), number.size()) << text;
    EXPECT_EQ(text.substr(text.size() - number.size()), number) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text[0], ' ') << "words come before the number: " << text;
    EXPECT_EQ(text.find("Windows error"), std::string::npos) << text;
  }
}

TEST(WindowsErrorText, ACodeWithoutTextKeepsItsNumber) {
  EXPECT_EQ(WindowsErrorText(0x2EADBEEFUL), "error " + std::to_string(0x2EADBEEFUL));
}

}  // namespace
}  // namespace vpo::platform
