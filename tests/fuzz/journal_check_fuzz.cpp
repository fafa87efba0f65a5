// What reads an existing journal (the CSV header check, the look at the last
// lines) on any bytes, and the two formats on any record: a file that the
// check lets the journal write to is, once the record is written as the
// check says, a journal that ends on a whole record; each record is one line
// of ten CSV fields or one JSON object.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/journal.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

using vpo::app::CheckJournal;
using vpo::app::JournalCheck;
using vpo::app::JournalFormat;
using vpo::fuzz::Check;

namespace {

JournalCheck CheckFile(JournalFormat format, std::string_view file) {
  const std::string_view head = file.substr(0, vpo::app::kJournalHeadBytes);
  const std::string_view tail = file.substr(file.size() - std::min(file.size(), vpo::app::kJournalTailBytes));
  return CheckJournal(format, head, tail, file.size());
}

// The fields of one CSV row as RFC 4180 reads them (with ';'); -1 when the
// row is not one well-formed record ended by CR LF.
int CsvFieldCount(std::string_view row) {
  if (!row.ends_with("\r\n")) return -1;
  row.remove_suffix(2);
  int fields = 1;
  bool quoted = false;
  for (size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (c == '\r' || c == '\n') return -1;
    if (quoted) {
      if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
        ++i;
      } else if (c == '"') {
        quoted = false;
        if (i + 1 < row.size() && row[i + 1] != ';') return -1;
      }
    } else if (c == '"') {
      if (i != 0 && row[i - 1] != ';') return -1;
      quoted = true;
    } else if (c == ';') {
      ++fields;
    }
  }
  return quoted ? -1 : fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vpo::fuzz::Input input(data, size);
  const JournalFormat format = (input.Byte() & 1) != 0 ? JournalFormat::Csv : JournalFormat::JsonLines;
  vpo::app::JournalRecord record;
  for (std::string* field : {&record.time, &record.computer, &record.link, &record.where, &record.model,
                             &record.number, &record.version, &record.digitalId, &record.reason})
    *field = input.Text(24);
  record.outcome = static_cast<vpo::app::JournalOutcome>(input.Byte() % 3);
  // The rest is the file as it is found, now and then behind our own header.
  const bool ownHeader = format == JournalFormat::Csv && (input.Byte() & 1) != 0;
  std::string file = ownHeader ? vpo::app::CsvHeader() : std::string();
  while (!input.Empty()) file += static_cast<char>(input.Byte());

  const std::string row = vpo::app::CsvRow(record);
  Check(CsvFieldCount(row) == 10, "a CSV row that is not ten fields on one line");
  const std::string line = vpo::app::JsonLine(record);
  Check(line.ends_with("}\n") && std::count(line.begin(), line.end(), '\n') == 1 &&
            vpo::fuzz::ValidUtf8(line) &&
            CheckFile(JournalFormat::JsonLines, line).verdict == JournalCheck::Verdict::Append,
        "a JSON line that is not one record on one line");

  const JournalCheck check = CheckFile(format, file);
  Check((check.verdict == JournalCheck::Verdict::Refuse) == !check.why.empty(), "a refusal without a reason");
  if (check.verdict == JournalCheck::Verdict::Refuse) return 0;
  const bool csv = format == JournalFormat::Csv;
  std::string after = file;
  switch (check.verdict) {
    case JournalCheck::Verdict::StartAfresh:
      after = csv ? vpo::app::CsvHeader() : std::string();
      break;
    case JournalCheck::Verdict::AppendOnNewLine:
      after += csv ? "\r\n" : "\n";
      break;
    default:
      break;
  }
  after += csv ? row : line;
  Check(CheckFile(format, after).verdict == JournalCheck::Verdict::Append,
        "a journal written as the check said is no journal that ends on a whole record");
  return 0;
}
