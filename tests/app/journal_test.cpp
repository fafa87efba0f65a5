// The journal's records and files: the two formats record by record, what an
// existing file allows, and appends to real files (a new journal, a last line
// cut short, files that are not journals). Runs on Linux and under Wine; two
// programs writing one journal at once: tests/e2e.
#include "app/journal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vpo::app {
namespace {

// The UTF-8 byte order mark that starts the CSV header; a CSV whose first line lacks it is refused
// even when the column names match.
constexpr const char* kBom = "\xEF\xBB\xBF";
const std::string kHeaderRow =
    "Время;Компьютер;Связь;Порт или устройство;Модель прибора;Номер прибора;Номер версии ПО;"
    "Цифровой идентификатор ПО;Итог;Причина";

// A complete record of a found instrument, the base of several format and file cases.
JournalRecord Found() {
  JournalRecord r;
  r.time = "2025-03-14T09:26:53+03:00";
  r.computer = "BENCH-1";
  r.link = "serial";
  r.where = "/dev/ttyUSB0";
  r.model = "ЗЕЛ-ВРТ/1234";
  r.number = "1234";
  r.version = "V10.20";
  r.digitalId = "365855C93D425F2EAA3A55EEB4813D26";
  r.outcome = JournalOutcome::Found;
  return r;
}

// Leaves link and the instrument fields empty and the outcome at its default, which the
// NotFoundWithoutAReason case shows to be not found.
JournalRecord NotFound(std::string reason) {
  JournalRecord r;
  r.time = "2025-03-14T09:27:00-01:30";
  r.computer = "BENCH-1";
  r.where = "COM3";
  r.reason = std::move(reason);
  return r;
}

// The not-found record with its outcome switched to error, keeping its time, computer, port and
// reason.
JournalRecord Failed(std::string reason) {
  JournalRecord r = NotFound(std::move(reason));
  r.outcome = JournalOutcome::Error;
  return r;
}

struct FormatCase {
  const char* name;
  JournalRecord record;
  std::string csv;
  std::string json;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RecordFormat, CsvRowAndJsonLine) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(CsvRow(c.record), c.csv);
  EXPECT_EQ(JsonLine(c.record), c.json);
}

// Returns a copy of `r` with one string field replaced; calls nest to change several fields, as in
// AFormulaStaysText.
JournalRecord With(JournalRecord r, std::string JournalRecord::*field, std::string value) {
  r.*field = std::move(value);
  return r;
}

// In JSON an empty link or reason is written as null, while empty instrument fields stay empty
// strings; in CSV every empty field is simply nothing between separators. In BytesThatAreNotUtf8,
// each of the two stray bytes becomes the same three-byte sequence, so both outputs are valid
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFormat,
    testing::Values(
        FormatCase{"Found", Found(),
                   "2025-03-14T09:26:53+03:00;BENCH-1;serial;/dev/ttyUSB0;ЗЕЛ-ВРТ/1234;1234;V10.20;"
                   "365855C93D425F2EAA3A55EEB4813D26;найден;\r\n",
                   "{\"time\": \"2025-03-14T09:26:53+03:00\", \"computer\": \"BENCH-1\", \"found\": true, "
                   "\"link\": \"serial\", \"where\": \"/dev/ttyUSB0\", \"model\": \"ЗЕЛ-ВРТ/1234\", "
                   "\"number\": \"1234\", \"version\": \"V10.20\", "
                   "\"digitalId\": \"365855C93D425F2EAA3A55EEB4813D26\", \"outcome\": \"found\", "
                   "\"reason\": null}\n"},
        FormatCase{
            "NotFoundWithoutAReason", NotFound(""),
            "2025-03-14T09:27:00-01:30;BENCH-1;;COM3;;;;;не найден;\r\n",
            "{\"time\": \"2025-03-14T09:27:00-01:30\", \"computer\": \"BENCH-1\", \"found\": false, "
            "\"link\": null, \"where\": \"COM3\", \"model\": \"\", \"number\": \"\", \"version\": \"\", "
            "\"digitalId\": \"\", \"outcome\": \"not-found\", \"reason\": null}\n"},
        // RFC 4180: a field with the separator or a quote is quoted, its
        // quotes doubled; a line break never splits a record.
        FormatCase{
            "ErrorWhoseReasonNeedsQuoting",
            Failed("Прибор на порту COM3 перестал отвечать; \"нет ответа\"\r\nдольше 1 с."),
            "2025-03-14T09:27:00-01:30;BENCH-1;;COM3;;;;;ошибка;"
            "\"Прибор на порту COM3 перестал отвечать; \"\"нет ответа\"\"  дольше 1 с.\"\r\n",
            "{\"time\": \"2025-03-14T09:27:00-01:30\", \"computer\": \"BENCH-1\", \"found\": false, "
            "\"link\": null, \"where\": \"COM3\", \"model\": \"\", \"number\": \"\", \"version\": \"\", "
            "\"digitalId\": \"\", \"outcome\": \"error\", \"reason\": "
            "\"Прибор на порту COM3 перестал отвечать; \\\"нет ответа\\\"\\r\\nдольше 1 с.\"}\n"},
        // A device's text that a spreadsheet would run as a formula stays
        // text there; JSON keeps it as it is.
        FormatCase{
            "AFormulaStaysText",
            With(With(Found(), &JournalRecord::number, "=HYPERLINK(\"x\")"), &JournalRecord::where, "@1"),
            "2025-03-14T09:26:53+03:00;BENCH-1;serial;'@1;ЗЕЛ-ВРТ/1234;\"'=HYPERLINK(\"\"x\"\")\";V10.20;"
            "365855C93D425F2EAA3A55EEB4813D26;найден;\r\n",
            "{\"time\": \"2025-03-14T09:26:53+03:00\", \"computer\": \"BENCH-1\", \"found\": true, "
            "\"link\": \"serial\", \"where\": \"@1\", \"model\": \"ЗЕЛ-ВРТ/1234\", "
            "\"number\": \"=HYPERLINK(\\\"x\\\")\", \"version\": \"V10.20\", "
            "\"digitalId\": \"365855C93D425F2EAA3A55EEB4813D26\", \"outcome\": \"found\", "
            "\"reason\": null}\n"},
        // Both files say they hold UTF-8, whatever bytes the system handed over.
        FormatCase{
            "BytesThatAreNotUtf8", With(NotFound(""), &JournalRecord::computer, "PC\xFF\xC2"),
            "2025-03-14T09:27:00-01:30;PC\xEF\xBF\xBD\xEF\xBF\xBD;;COM3;;;;;не найден;\r\n",
            "{\"time\": \"2025-03-14T09:27:00-01:30\", \"computer\": \"PC\xEF\xBF\xBD\xEF\xBF\xBD\", "
            "\"found\": false, \"link\": null, \"where\": \"COM3\", \"model\": \"\", \"number\": \"\", "
            "\"version\": \"\", \"digitalId\": \"\", \"outcome\": \"not-found\", \"reason\": null}\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The header is a single CR LF-terminated line. It must fit within kJournalHeadBytes, or the head
// given to CheckJournal could not hold a whole header.
TEST(CsvHeader, IsTheByteOrderMarkAndTheRussianColumnsOnALine) {
  EXPECT_EQ(CsvHeader(), kBom + kHeaderRow + "\r\n");
  EXPECT_LE(CsvHeader().size(), kJournalHeadBytes);
}

// Only a name ending in .csv, in any case, is CSV; "/tmp/.csv" counts, while "j.csv.txt", a bare
// "csv" and an empty path are JSON Lines.
TEST(JournalFormatOf, CsvByTheNameInAnyCaseJsonLinesOtherwise) {
  for (const char* csv : {"j.csv", "J.CSV", "C:\\bench\\Журнал.Csv", "/tmp/.csv"})
    EXPECT_EQ(JournalFormatOf(csv), JournalFormat::Csv) << csv;
  for (const char* lines : {"j.jsonl", "j.csv.txt", "csv", "/dev/full", "j.cs", ""})
    EXPECT_EQ(JournalFormatOf(lines), JournalFormat::JsonLines) << lines;
}

struct CheckCase {
  const char* name;
  JournalFormat format;
  std::string file;
  JournalCheck::Verdict verdict;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckExistingJournal : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckExistingJournal, Verdict) {
  const CheckCase& c = GetParam();
  const std::string_view file = c.file;
  // CheckJournal gets the file's first kJournalHeadBytes and last kJournalTailBytes along with the
  // full size; for a short file both are the whole file.
  const std::string_view head = file.substr(0, kJournalHeadBytes);
  // std::min keeps the start at 0 when the file is shorter than the tail size.
  const std::string_view tail = file.substr(file.size() - std::min(file.size(), kJournalTailBytes));
  const JournalCheck check = CheckJournal(c.format, head, tail, file.size());
  EXPECT_EQ(check.verdict, c.verdict) << check.why;
  // A reason is expected exactly when the verdict is Refuse; every other verdict must come with an
  // empty why.
  EXPECT_EQ(check.why.empty(), c.verdict != JournalCheck::Verdict::Refuse) << check.why;
}

using Verdict = JournalCheck::Verdict;
const JournalFormat kCsv = JournalFormat::Csv;
const JournalFormat kLines = JournalFormat::JsonLines;
// One complete JSON Lines record, newline included, and its first 40 bytes as a record cut off
// mid-line.
const std::string kRecord = JsonLine(Found());
const std::string kRecordCut = kRecord.substr(0, 40);

// A CSV header cut short when the file was made means StartAfresh, not Refuse. A cut last row or
// record, or NUL bytes after the last record, means AppendOnNewLine. Any complete line that is not
// one of ours, or a file that is not records at all, means Refuse. A record ending in CR LF is
// still accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckExistingJournal,
    testing::Values(
        CheckCase{"CsvNew", kCsv, "", Verdict::StartAfresh},
        CheckCase{"CsvHeaderCutShortWhenMade", kCsv, CsvHeader().substr(0, 20), Verdict::StartAfresh},
        CheckCase{"CsvHeaderOnly", kCsv, CsvHeader(), Verdict::Append},
        CheckCase{"CsvWithRows", kCsv, CsvHeader() + CsvRow(Found()) + CsvRow(NotFound("x")),
                  Verdict::Append},
        CheckCase{"CsvLastRowCutShort", kCsv, CsvHeader() + CsvRow(Found()).substr(0, 30),
                  Verdict::AppendOnNewLine},
        CheckCase{"CsvOfAnotherProgram", kCsv, "Name;Value\r\nA;1\r\n", Verdict::Refuse},
        CheckCase{"CsvOurHeaderWithoutTheMark", kCsv, kHeaderRow + "\r\n", Verdict::Refuse},
        CheckCase{"CsvAnotherHeaderAsLongAsOurs", kCsv, std::string(kBom) + std::string(300, 'x'),
                  Verdict::Refuse},
        CheckCase{"LinesNew", kLines, "", Verdict::Append},
        CheckCase{"LinesRecords", kLines, kRecord + kRecord, Verdict::Append},
        CheckCase{"LinesWindowsLineEnds", kLines, kRecord.substr(0, kRecord.size() - 1) + "\r\n",
                  Verdict::Append},
        CheckCase{"LinesLastCutShort", kLines, kRecord + kRecordCut, Verdict::AppendOnNewLine},
        CheckCase{"LinesOnlyACutRecord", kLines, kRecordCut, Verdict::AppendOnNewLine},
        CheckCase{"LinesCutTwiceByPowerLosses", kLines, kRecord + kRecordCut + "\n" + kRecordCut,
                  Verdict::AppendOnNewLine},
        CheckCase{"LinesZerosWhereTheLastWriteWas", kLines, kRecord + std::string(17, '\0'),
                  Verdict::AppendOnNewLine},
        CheckCase{"LinesForeignLastLine", kLines, kRecord + "{\"name\": \"x\"}\n", Verdict::Refuse},
        CheckCase{"LinesAJsonDocument", kLines, "{\n  \"a\": 1\n}\n", Verdict::Refuse},
        CheckCase{"LinesText", kLines, "notes\nmore notes\n", Verdict::Refuse},
        CheckCase{"LinesTextWithoutALineEnd", kLines, "notes", Verdict::Refuse},
        CheckCase{"LinesBinary", kLines, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), Verdict::Refuse},
        CheckCase{"LinesRecordThenForeignUnfinished", kLines, kRecord + "garbage", Verdict::Refuse},
        CheckCase{"LinesControlCharacterInARecord", kLines, "{\"time\": \"x\x01\"}\n", Verdict::Refuse},
        // Only the last 64 KiB are looked at: a long journal's tail begins
        // inside a record.
        CheckCase{"LinesLongJournal", kLines,
                  [] {
                    // Whole records are repeated until the file is at least three tail sizes long,
                    // so the tail seen by CheckJournal is far from the file's start and its
                    // partial first line must not lead to a refusal.
                    std::string many;
                    while (many.size() < 3 * kJournalTailBytes) many += kRecord;
                    return many;
                  }(),
                  Verdict::Append},
        CheckCase{"LinesLongFileWithoutRecords", kLines, std::string(2 * kJournalTailBytes, 'x') + "\n",
                  Verdict::Refuse}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Real files in the test's own folder.
class JournalFile : public testing::Test {
 protected:
  // A path in gtest's temp folder, prefixed with the test's name so tests do not share files. Any
  // file left there by an earlier run is removed first, and the path is remembered for TearDown.
  std::string Path(const std::string& name) {
    const std::string path =
        testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
    std::remove(path.c_str());
    made_.push_back(path);
    return path;
  }
  // Removes every path handed out, whether or not the test created the file.
  void TearDown() override {
    for (const std::string& path : made_) std::remove(path.c_str());
  }
  // Binary mode, so CR LF and NUL bytes come back exactly as stored.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Binary mode, replacing any earlier content; the temporary stream is flushed and closed at the
  // end of the statement.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

 private:
  std::vector<std::string> made_;
};

// Check on a path with no file succeeds and creates the file empty; the header goes in with the
// first record only, and only once. A Failure is true only when something went wrong, hence
// ASSERT_FALSE.
TEST_F(JournalFile, ANewCsvJournalGetsTheHeaderOnce) {
  const Journal journal(Path("new.csv"));
  ASSERT_FALSE(journal.Check()) << journal.Check().text;
  EXPECT_EQ(Read(journal.Path()), "");  // made, nothing written yet
  ASSERT_FALSE(journal.Append(Found()));
  ASSERT_FALSE(journal.Append(NotFound("")));
  EXPECT_EQ(Read(journal.Path()), CsvHeader() + CsvRow(Found()) + CsvRow(NotFound("")));
}

// A JSON Lines journal has no header: the file is just its records, one line each.
TEST_F(JournalFile, ANewJsonLinesJournalIsItsRecords) {
  const Journal journal(Path("new.jsonl"));
  ASSERT_FALSE(journal.Append(Found()));
  ASSERT_FALSE(journal.Append(Failed("x")));
  EXPECT_EQ(Read(journal.Path()), JsonLine(Found()) + JsonLine(Failed("x")));
}

// The power went in the middle of a record: the next one starts a line of
// its own, the cut one is left as it is.
TEST_F(JournalFile, ALastLineCutShortIsNeverJoinedToANewRecord) {
  // The header plus the first 25 bytes of a row, without its CR LF; the next append adds CR LF
  // before its own row and leaves the cut bytes as they are.
  const Journal csv(Path("torn.csv"));
  const std::string cutRow = CsvRow(Found()).substr(0, 25);
  Write(csv.Path(), CsvHeader() + cutRow);
  ASSERT_FALSE(csv.Append(NotFound("")));
  EXPECT_EQ(Read(csv.Path()), CsvHeader() + cutRow + "\r\n" + CsvRow(NotFound("")));

  // In JSON Lines the break added is a bare \n, and only once: the second append follows directly,
  // since the file now ends in a line break.
  const Journal lines(Path("torn.jsonl"));
  Write(lines.Path(), kRecord + kRecordCut);
  ASSERT_FALSE(lines.Append(NotFound("")));
  ASSERT_FALSE(lines.Append(Found()));
  EXPECT_EQ(Read(lines.Path()), kRecord + kRecordCut + "\n" + JsonLine(NotFound("")) + kRecord);

  // A header cut short when the file was made: the file starts afresh.
  const Journal fresh(Path("torn-header.csv"));
  // Only part of the header: Append rewrites the file from a whole header, dropping the partial
  // one, rather than refusing it.
  Write(fresh.Path(), CsvHeader().substr(0, 11));
  ASSERT_FALSE(fresh.Append(Found()));
  EXPECT_EQ(Read(fresh.Path()), CsvHeader() + CsvRow(Found()));
}

// Covers both formats: foreign.csv is checked as CSV, the other names as JSON Lines. Check and
// Append must each fail with text that begins with the path and ": not a journal", and the bytes
// written must stay untouched.
TEST_F(JournalFile, AFileThatIsNotAJournalIsRefusedByNameAndLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c : {Case{"foreign.csv", "Name;Value\r\nA;1\r\n"}, Case{"notes.txt", "notes\n"},
                        Case{"settings.json", "{\n  \"a\": 1\n}\n"},
                        Case{"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}) {
    const Journal journal(Path(c.name));
    Write(journal.Path(), c.bytes);
    // A list of both results, so the same assertions run on the Check failure and on the Append
    // failure.
    for (const platform::Failure& failure : {journal.Check(), journal.Append(Found())}) {
      EXPECT_TRUE(failure) << c.name;
      EXPECT_EQ(failure.text.rfind(journal.Path() + ": not a journal", 0), 0u) << failure.text;
    }
    EXPECT_EQ(Read(journal.Path()), c.bytes) << c.name;
  }
}

// Neither a folder nor a path inside a missing folder can hold a journal; the failure text begins
// with that path. Path() has just removed "no-such-folder", so it does not exist, and Check
// reports it as NoSuchDevice.
TEST_F(JournalFile, APathThatCannotHoldAJournalIsAFailureNamingIt) {
  const std::string folder = testing::TempDir();
  const std::string missing = Path("no-such-folder") + "/j.csv";
  for (const std::string& path : {folder, missing}) {
    const Journal journal(path);
    const platform::Failure failure = journal.Append(Found());
    EXPECT_TRUE(failure) << path;
    EXPECT_EQ(failure.text.rfind(path + ": ", 0), 0u) << failure.text;
  }
  EXPECT_EQ(Journal(missing).Check().kind, platform::FailureKind::NoSuchDevice);
}

}  // namespace
}  // namespace vpo::app
