/*
 * Formats identification records as CSV rows or JSON Lines, inspects an existing file's first and
 * last bytes to decide whether it is a journal and how a new record must join it, and writes under
 * the file's lock. Journal::Write is the one path for both Check and Append: open and lock, read
 * size, head and tail, ask CheckJournal for a verdict, and only when a record is given emit its
 * bytes in one append at the size just measured.
 */
#include "app/journal.h"

#include <algorithm>
#include <array>
#include <memory>

#include "app/json_text.h"
#include "app/texts.h"
#include "platform/journal_file/journal_file.h"

namespace vpo::app {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCsvLineEnd = "\r\n";
// How every record of ours in JSON Lines begins.
constexpr std::string_view kRecordStart = "{\"time\": \"";

// The header's words: the window's own labels for the three values.
constexpr std::array<std::string_view, 10> kCsvColumns = {
    "Время",      "Компьютер", "Связь",   "Порт или устройство", RowLabels[0], "Номер прибора", RowLabels[1],
    RowLabels[2], "Итог",      "Причина",
};

// Error, and any value outside the enum, falls through to the word after the switch.
std::string_view CsvOutcomeWord(JournalOutcome outcome) {
  switch (outcome) {
    case JournalOutcome::Found:
      return "найден";
    case JournalOutcome::NotFound:
      return "не найден";
    case JournalOutcome::Error:
      break;
  }
  return "ошибка";
}

// One CSV field: valid UTF-8, on one line, never a formula, quoted when it
// must be.
std::string CsvField(std::string_view text) {
  // The fields are made valid UTF-8 before anything else; CR and LF become blanks so a record
  // never spans two lines.
  std::string value = ValidUtf8(text);
  std::replace(value.begin(), value.end(), '\r', ' ');
  std::replace(value.begin(), value.end(), '\n', ' ');
  // The formula guard runs after the line breaks are replaced: "-5" becomes "'-5" and stays
  // unquoted.
  if (!value.empty() && std::string_view("=+-@\t").find(value.front()) != std::string_view::npos)
    value.insert(value.begin(), '\'');
  // Quoting only for ';' or '"', with each '"' doubled: say "hi"; ok becomes "say ""hi""; ok".
  if (value.find_first_of(";\"") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string JsonOrNull(std::string_view text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

// A whole record of ours: its beginning, its closing brace, and no control
// character between (the writer escapes them all).
bool IsRecordLine(std::string_view line) {
  // Bytes of 0x80 and above pass, so UTF-8 text inside a record is allowed; any raw control byte
  // means a line the writer did not produce.
  if (!line.starts_with(kRecordStart) || !line.ends_with('}')) return false;
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// What a record of ours that was cut short leaves: its beginning without
// its end, or the zeros that some file systems show for data that never
// reached the disk.
bool LooksTorn(std::string_view line) {
  if (line.empty()) return false;
  // A line of zeros stands for data that never reached the disk.
  if (std::all_of(line.begin(), line.end(), [](char c) { return c == '\0'; })) return true;
  // The second test catches a cut inside the opening itself, such as {"ti, which is shorter than
  // kRecordStart.
  const bool begins = line.starts_with(kRecordStart) || kRecordStart.starts_with(line);
  return begins && !line.ends_with('}');
}

JournalCheck Refused(std::string why) {
  return {JournalCheck::Verdict::Refuse, std::move(why)};
}

JournalCheck CheckCsv(std::string_view head, std::string_view tail, uint64_t size) {
  // A header cut short counts only when head holds the whole file and is a prefix of the header.
  const std::string header = CsvHeader();
  // A new file, or one whose header was cut short when it was made.
  if (size == 0 || (size < header.size() && head.size() == size && header.starts_with(head)))
    return {JournalCheck::Verdict::StartAfresh, {}};
  // The whole header must lie within head, so it has to fit in kJournalHeadBytes.
  if (!head.starts_with(header)) return Refused("its first line is not the journal's header");
  // A last row with no LF gets a CR LF first, so a torn row is never joined to the new one.
  const bool endsOnALine = !tail.empty() && tail.back() == '\n';
  return {endsOnALine ? JournalCheck::Verdict::Append : JournalCheck::Verdict::AppendOnNewLine, {}};
}

JournalCheck CheckJsonLines(std::string_view tail, uint64_t size) {
  // JSON Lines has no header, so an empty file is appended to as it is.
  if (size == 0) return {JournalCheck::Verdict::Append, {}};
  std::string_view text = tail;
  // Whole means the tail covers the file from its first byte.
  const bool whole = tail.size() >= size;
  if (!whole) {
    // The tail begins somewhere inside a line.
    const size_t first = text.find('\n');
    // 64 KiB with no line break cannot end in a record of ours.
    if (first == std::string_view::npos) return Refused("its last line is not a journal record");
    text.remove_prefix(first + 1);
  }
  // Splits the text into complete lines, each ended by LF, and the unfinished rest after the last
  // LF.
  const size_t lastBreak = text.rfind('\n');
  const std::string_view unfinished = lastBreak == std::string_view::npos ? text : text.substr(lastBreak + 1);
  std::string_view complete =
      lastBreak == std::string_view::npos ? std::string_view() : text.substr(0, lastBreak + 1);
  // Only a torn record may be left unfinished; the new record then goes on a new line.
  if (!unfinished.empty() && !LooksTorn(unfinished))
    return Refused("it ends in something that is not a journal record");
  const JournalCheck fits{
      unfinished.empty() ? JournalCheck::Verdict::Append : JournalCheck::Verdict::AppendOnNewLine, {}};
  // The last complete line that is not a record cut short must be a record.
  while (!complete.empty()) {
    // complete always ends in its LF here; dropping it lets rfind find the line before.
    complete.remove_suffix(1);
    const size_t start = complete.rfind('\n');
    std::string_view line = start == std::string_view::npos ? complete : complete.substr(start + 1);
    complete = start == std::string_view::npos ? std::string_view() : complete.substr(0, start + 1);
    // A CR before the LF is dropped, so a record saved with CR LF still matches.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Blank and torn lines are passed over until a line that decides.
    if (line.empty() || LooksTorn(line)) continue;
    if (IsRecordLine(line)) return fits;
    return Refused("its last line is not a journal record");
  }
  // Only records cut short and empty lines: a journal of ours that never
  // got a whole record in, when that is all the file holds.
  if (whole) return fits;
  return Refused("its last lines hold no journal record");
}

}  // namespace

JournalFormat JournalFormatOf(std::string_view path) {
  constexpr std::string_view kCsv = ".csv";
  // Paths shorter than ".csv" are JSON Lines.
  if (path.size() < kCsv.size()) return JournalFormat::JsonLines;
  const std::string_view end = path.substr(path.size() - kCsv.size());
  const bool csv = std::equal(end.begin(), end.end(), kCsv.begin(), [](char a, char b) {
    // Only ASCII A-Z are lowered, so "REPORT.CSV" and "x.Csv" are CSV.
    return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b;
  });
  return csv ? JournalFormat::Csv : JournalFormat::JsonLines;
}

std::string_view OutcomeWord(JournalOutcome outcome) {
  switch (outcome) {
    case JournalOutcome::Found:
      return "found";
    case JournalOutcome::NotFound:
      return "not-found";
    case JournalOutcome::Error:
      break;
  }
  return "error";
}

std::string CsvHeader() {
  // The header fields are not passed through CsvField; none holds ';' or '"'.
  std::string header(kByteOrderMark);
  for (size_t i = 0; i < kCsvColumns.size(); ++i) {
    if (i != 0) header += ';';
    header += kCsvColumns[i];
  }
  return header.append(kCsvLineEnd);
}

std::string CsvRow(const JournalRecord& r) {
  // Fields follow kCsvColumns in order: the model under RowLabels[0], the number next, then
  // version and digital identifier.
  const std::array<std::string_view, kCsvColumns.size()> fields = {
      r.time,    r.computer,  r.link,
      r.where,   r.model,     r.number,
      r.version, r.digitalId, CsvOutcomeWord(r.outcome),
      r.reason};
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) row += ';';
    row += CsvField(fields[i]);
  }
  return row.append(kCsvLineEnd);
}

std::string JsonLine(const JournalRecord& r) {
  // The line must begin with kRecordStart, which IsRecordLine and LooksTorn look for.
  std::string line = "{\"time\": " + JsonString(r.time);
  line += ", \"computer\": " + JsonString(r.computer);
  line += ", \"found\": ";
  // "found" is true only for Found; Error gives false, as NotFound does.
  line += r.outcome == JournalOutcome::Found ? "true" : "false";
  // link, where and reason are null when empty; the four values stay strings, "" when nothing was
  // found.
  line += ", \"link\": " + JsonOrNull(r.link);
  line += ", \"where\": " + JsonOrNull(r.where);
  line += ", \"model\": " + JsonString(r.model);
  line += ", \"number\": " + JsonString(r.number);
  line += ", \"version\": " + JsonString(r.version);
  line += ", \"digitalId\": " + JsonString(r.digitalId);
  line += ", \"outcome\": " + JsonString(OutcomeWord(r.outcome));
  line += ", \"reason\": " + JsonOrNull(r.reason);
  return line + "}\n";
}

JournalCheck CheckJournal(JournalFormat format, std::string_view head, std::string_view tail, uint64_t size) {
  return format == JournalFormat::Csv ? CheckCsv(head, tail, size) : CheckJsonLines(tail, size);
}

// format_ is declared after path_, so path_ already holds the moved path here.
Journal::Journal(std::string path) : path_(std::move(path)), format_(JournalFormatOf(path_)) {}

platform::Failure Journal::Check() const {
  // A null record stops Write after the verdict, writing nothing.
  return Write(nullptr);
}

platform::Failure Journal::Append(const JournalRecord& record) const {
  return Write(&record);
}

platform::Failure Journal::Write(const JournalRecord* record) const {
  platform::Result<std::unique_ptr<platform::LockedJournalFile>> opened =
      platform::LockedJournalFile::Open(path_);
  if (opened.failure) return opened.failure;
  platform::LockedJournalFile& file = *opened.value;
  const platform::Result<uint64_t> size = file.Size();
  if (size.failure) return size.failure;
  // For a 100000-byte file the tail is read from 34464 (100000 - 65536); a file of at most 64 KiB
  // is read whole as its tail.
  const uint64_t tailSize = std::min<uint64_t>(size.value, kJournalTailBytes);
  const platform::Result<std::string> head = file.Read(0, std::min<uint64_t>(size.value, kJournalHeadBytes));
  if (head.failure) return head.failure;
  const platform::Result<std::string> tail = file.Read(size.value - tailSize, tailSize);
  if (tail.failure) return tail.failure;

  const JournalCheck check = CheckJournal(format_, head.value, tail.value, size.value);
  // The failure names the file and the reason from the verdict.
  if (check.verdict == JournalCheck::Verdict::Refuse)
    return {platform::FailureKind::Other,
            path_ + ": not a journal (" + check.why + "): nothing is written to it"};
  if (record == nullptr) return {};

  const bool csv = format_ == JournalFormat::Csv;
  std::string bytes;
  uint64_t sizeBefore = size.value;
  switch (check.verdict) {
    case JournalCheck::Verdict::StartAfresh:
      // Truncate only when the file holds a partial header; sizeBefore then follows the
      // truncation, so the append starts at 0.
      if (sizeBefore != 0) {
        if (platform::Failure cut = file.Truncate(0)) return cut;
        sizeBefore = 0;
      }
      if (csv) bytes = CsvHeader();
      break;
    case JournalCheck::Verdict::AppendOnNewLine:
      // CheckJsonLines never gives StartAfresh, so only CSV writes a header.
      bytes = csv ? std::string(kCsvLineEnd) : std::string("\n");
      break;
    default:
      break;
  }
  bytes += csv ? CsvRow(*record) : JsonLine(*record);
  // One append at the measured size, still under the lock, keeps a record whole.
  return file.Append(bytes, sizeBefore);
}

}  // namespace vpo::app
