#include "app/diagnostics_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vpo::app {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct TextCase {
  const char* name;
  std::vector<std::string_view> lines;  // Windows-1251
  bool endsInsideALine;
  std::string_view lineBreak;
  std::string expected;  // UTF-8
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class MemoAppendTextTest : public testing::TestWithParam<TextCase> {};

// Each listed line ends with a line break, as a memo's line-append ends it:
// what the operator types after a listing is a line of its own, and when
// the memo's last line holds such text, the listing begins below it.
TEST_P(MemoAppendTextTest, EndsEveryLineAndNeverJoinsTheLastOne) {
  const TextCase& c = GetParam();
  EXPECT_EQ(MemoAppendText(c.lines, c.endsInsideALine, c.lineBreak), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoAppendTextTest,
    testing::Values(
        TextCase{"IntoAnEmptyMemo", {"0", "FT01", "Converter A"}, false, "\n", "0\nFT01\nConverter A\n"},
        TextCase{"AfterAnEarlierListing", {"1"}, false, "\n", "1\n"},
        TextCase{"AfterTextTypedOnTheLastLine", {"0", "FT01"}, true, "\n", "\n0\nFT01\n"},
        TextCase{"WindowsLineBreaks", {"0", "FT01"}, true, "\r\n", "\r\n0\r\nFT01\r\n"},
        TextCase{"AnEmptyLineIsALineToo", {"", "x"}, false, "\n", "\nx\n"},
        TextCase{"NoLinesNoText", {}, true, "\n", ""},
        TextCase{
            "Windows1251BecomesUtf8", {"\xcf\xf0\xe8\xe2\xe5\xf2 ZEL-VRT"}, false, "\n", "Привет ZEL-VRT\n"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A memo that records its insertions; `endsInsideALine` is what it reports.
class RecordingMemo : public MemoView {
 public:
  bool endsInsideALine = false;
  std::vector<std::string> insertions;

  bool MemoEndsInsideALine() const override { return endsInsideALine; }
  std::string_view MemoLineBreak() const override { return "\r\n"; }
  void InsertAtMemoEnd(const std::string& utf8) override { insertions.push_back(utf8); }
};

TEST(DiagnosticsListing, InsertsEachListingOnceWithTheMemosOwnLineBreaks) {
  RecordingMemo memo;
  DiagnosticsListing listing;
  const std::vector<std::string_view> press = {"0", "FT01", "ZEL-VRT USB"};
  listing.AppendLines(press);  // nowhere to go yet: dropped
  listing.SetMemo(&memo);
  listing.AppendLines(press);
  memo.endsInsideALine = true;  // the operator typed after it
  listing.AppendLine("1");
  listing.AppendLines({});
  EXPECT_THAT(memo.insertions, ElementsAre("0\r\nFT01\r\nZEL-VRT USB\r\n", "\r\n1\r\n"));
  listing.SetMemo(nullptr);
  listing.AppendLine("2");
  EXPECT_EQ(memo.insertions.size(), 2u);
}

TEST(DiagnosticsListing, WithNoMemoNothingHappens) {
  DiagnosticsListing listing;
  RecordingMemo memo;
  listing.AppendLine("0");
  EXPECT_THAT(memo.insertions, IsEmpty());
}

}  // namespace
}  // namespace vpo::app
