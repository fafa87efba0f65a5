/*
 * Table tests for ReadProgramCommandLine and ProgramUsage. Each case gives the arguments after the
 * program name and expects four things: the action, the journal option, the indexes of the
 * arguments the program claims as its own, and how the text to print begins. Qt's options stay in
 * place while --journal and its file are claimed. Help or version ends reading with Print, and a
 * journal with no file, or an empty one, is a UsageError.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/version.h"

namespace vpo::app {
namespace {

using Action = CommandLine::Action;

// The toolkit's part of the usage: a suffix for the usage line and a paragraph about its own
// options.
const ToolkitUsage kToolkit{" [Qt options]", "Qt's own options.\n\n"};

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::optional<std::string> journal;
  // Indexes into args of the words the program takes out, e.g. {2, 3} for "--journal" and its file
  // at positions 2 and 3 among the Qt options.
  std::vector<size_t> own;
  std::string textStart;  // what `text` begins with
};

// Lets gtest name a failing case by its name instead of dumping its fields.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadCommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReadCommandLine, ActionOptionsAndOwnArguments) {
  const LineCase& c = GetParam();
  const CommandLine line = ReadProgramCommandLine(c.args, kToolkit);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.options.journal, c.journal);
  EXPECT_EQ(line.own, c.own);
  // rfind from position 0 can only match at the very start, so this is a prefix check; an empty
  // textStart passes for any text.
  EXPECT_EQ(line.text.rfind(c.textStart, 0), 0u) << line.text;
}

// TheLastJournalWins claims all three words (0, 1, 2) but keeps only "b".
// AJournalNamedLikeAnOption shows the word after --journal is always its file. In Version, the
// --journal with no file after --version is not reported: the version is printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLine,
    testing::Values(
        LineCase{"Nothing", {}, Action::Run, std::nullopt, {}, ""},
        // Qt's own options are left where they are, the journal's taken out.
        LineCase{"JournalAmongQtOptions",
                 {"-platform", "offscreen", "--journal", "C:\\Журнал поверки.csv", "-style", "fusion"},
                 Action::Run,
                 "C:\\Журнал поверки.csv",
                 {2, 3},
                 ""},
        LineCase{"JournalWithEquals", {"--journal=/tmp/j.jsonl"}, Action::Run, "/tmp/j.jsonl", {0}, ""},
        LineCase{"TheLastJournalWins", {"--journal", "a", "--journal=b"}, Action::Run, "b", {0, 1, 2}, ""},
        LineCase{"AJournalNamedLikeAnOption", {"--journal", "--help"}, Action::Run, "--help", {0, 1}, ""},
        LineCase{"JournalWithoutAFile",
                 {"--journal"},
                 Action::UsageError,
                 std::nullopt,
                 {},
                 "--journal needs a file"},
        LineCase{"JournalWithAnEmptyFile",
                 {"--journal="},
                 Action::UsageError,
                 std::nullopt,
                 {},
                 "--journal needs a file"},
        LineCase{"HelpFirst",
                 {"--help", "--version"},
                 Action::Print,
                 std::nullopt,
                 {},
                 "Usage: vpo-analyzer [--journal FILE] [--help] [--version] [Qt options]\n"},
        LineCase{
            "ShortHelp", {"-platform", "xcb", "-h"}, Action::Print, std::nullopt, {}, "Usage: vpo-analyzer"},
        LineCase{"Version",
                 {"--version", "--journal"},
                 Action::Print,
                 std::nullopt,
                 {},
                 "vpo-analyzer " + std::string(kVersion) + "\n"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The toolkit's paragraph comes right before the exit status text, and with an empty ToolkitUsage
// the usage never mentions Qt.
TEST(ProgramUsage, NamesTheJournalAndTheToolkitsOptions) {
  const std::string usage = ProgramUsage(kToolkit);
  EXPECT_NE(usage.find("--journal FILE"), std::string::npos);
  EXPECT_NE(usage.find("Qt's own options.\n\nExit status: 0"), std::string::npos);
  EXPECT_EQ(ProgramUsage({}).find("Qt"), std::string::npos);
}

}  // namespace
}  // namespace vpo::app
