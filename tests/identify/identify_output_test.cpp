// How vpo-identify writes device texts: JSON string literals that are always
// valid JSON in valid UTF-8, and terminal text in which no byte can drive
// the terminal.
#include "identify_output.h"

#include <gtest/gtest.h>

#include <string>

namespace vpo::identify {
namespace {

struct TextCase {
  std::string in;
  std::string out;
};

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(JsonString, EscapesWhatJsonAndATerminalNeedAndNothingElse) {
  const TextCase cases[] = {
      {"", R"("")"},
      {"a\\b", R"("a\\b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"\\\"", R"("\\\"")"},
      {"/", R"("/")"},
      // C0 controls: the three usual ones by letter, the others by number.
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x08\x0C", R"("\u0008\u000c")"},
      {"\x1B[31m", R"("\u001b[31m")"},
      {"\x1F", R"("\u001f")"},
      {" ", R"(" ")"},
      // DEL and the C1 controls, which a terminal also acts on.
      {"\x7F", R"("\u007f")"},
      {"\xC2\x80", R"("\u0080")"},
      {"\xC2\x9B", R"("\u009b")"},
      {"\xC2\x9F", R"("\u009f")"},
      // Characters as they stand.
      {"\xC2\xA0", "\"\xC2\xA0\""},
      {"ЗЕЛ-ВРТ/1234", "\"ЗЕЛ-ВРТ/1234\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      // Not UTF-8: each byte that starts no valid sequence is U+FFFD.
      {"\xFF", "\"" + kReplacement + "\""},
      {"\x80", "\"" + kReplacement + "\""},
      {"a\xD0", "\"a" + kReplacement + "\""},                                      // cut short
      {"\xC0\xAF", "\"" + kReplacement + kReplacement + "\""},                     // overlong "/"
      {"\xED\xA0\x80", "\"" + kReplacement + kReplacement + kReplacement + "\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"" + kReplacement + kReplacement + kReplacement + kReplacement + "\""},
      {"\xD0\"", "\"" + kReplacement + "\\\"\""},  // the quote after a broken sequence still escaped
  };
  for (const TextCase& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(VisibleText, ShowsControlCharactersAsCatVDoes) {
  const TextCase cases[] = {
      {"plain text", "plain text"},
      {"\x1B[2J", "^[[2J"},
      {"a\rb", "a^Mb"},
      {"\t\n", "^I^J"},
      {std::string("\0", 1), "^@"},
      {"\x1F", "^_"},
      {"\x7F", "^?"},
      {"\xC2\x9B", "M-^["},
      {"\xC2\x80", "M-^@"},
      {"\xC2\xA0", "\xC2\xA0"},
      {"ЗЕЛ-ВРТ/1234", "ЗЕЛ-ВРТ/1234"},
      {"\\\"", "\\\""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace vpo::identify
