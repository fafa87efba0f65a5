#pragma once
// The journal of identifications: one record per identification, found or
// not, appended to a file that a bench keeps, so that what was read is not
// lost when the window closes. The window and vpo-identify write the same
// records in the same two formats, chosen by the file's name:
//
//   NAME.csv (any case)  what a Russian spreadsheet opens by a double click:
//                        UTF-8 with a byte-order mark, ';' between the
//                        fields, CR LF after every row, quoted as RFC 4180
//                        says, the header row (Russian, as the window's
//                        labels) written first into a new file
//   any other name       JSON Lines: one JSON object per line, UTF-8, with
//                        the keys of vpo-identify --json and more
//
// Every record is one write at the end of the file, under a lock that every
// program writing the journal takes, and on the disk before Append returns:
// two programs writing one journal never mix their records. A last line cut
// short (the power went) is never joined to a new record: the record starts
// a line of its own. A file that is not such a journal (a CSV file with
// another header, anything else that is not JSON Lines records) is never
// written to.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace vpo::app {

enum class JournalOutcome { Found, NotFound, Error };

// One identification, every text UTF-8.
struct JournalRecord {
  std::string time;      // ISO 8601, local, with its offset from UTC
  std::string computer;  // the computer's name
  std::string link;      // "ftdi", "serial", "hid"; "" when none found it
  // Where: the FTDI list index, the serial port's device or COM name, the
  // HID device path; for nothing found or an error, the serial port asked.
  std::string where;
  // The model with the number, the number alone, the version, the digital
  // identifier: as the window shows them when an instrument was found, and
  // empty when none was.
  std::string model;
  std::string number;
  std::string version;
  std::string digitalId;
  JournalOutcome outcome = JournalOutcome::NotFound;
  // Why: the error's message, or for nothing found what the links could
  // name (a busy port, a missing library); "" when there is nothing to say.
  std::string reason;
};

enum class JournalFormat { Csv, JsonLines };

// Csv for a name that ends in ".csv" in any case, JsonLines for every other.
JournalFormat JournalFormatOf(std::string_view path);

// The start of a CSV journal: the byte-order mark and the header row with
// its CR LF.
std::string CsvHeader();
// One record as a CSV row, its CR LF included. Each field is quoted when it
// holds ';' or '"'; a line break inside a text becomes a blank, so a record
// is always one line; a text that a spreadsheet would take for a formula
// (one beginning with '=', '+', '-', '@') gets a "'" in front.
std::string CsvRow(const JournalRecord& record);
// One record as a JSON object on a line of its own, its LF included.
std::string JsonLine(const JournalRecord& record);

// What the bytes of an existing file allow.
struct JournalCheck {
  enum class Verdict {
    Append,           // a journal that ends on a line end: the record follows
    AppendOnNewLine,  // a journal whose last line was cut short: a line end first
    StartAfresh,      // empty, or only the beginning of the CSV header: cut to nothing, then write
    Refuse,           // not a journal: nothing is written
  };
  Verdict verdict = Verdict::Refuse;
  std::string why;  // Refuse: what is wrong, for a message that names the file
};

// How many bytes CheckJournal wants from the start and from the end.
inline constexpr size_t kJournalHeadBytes = 512;
inline constexpr size_t kJournalTailBytes = 64 * 1024;

// Looks at a file of `size` bytes in `format`: `head` is its first bytes (up
// to kJournalHeadBytes), `tail` its last (up to kJournalTailBytes).
JournalCheck CheckJournal(JournalFormat format, std::string_view head, std::string_view tail, uint64_t size);

// A journal file, named by its path (UTF-8). Nothing is held between calls:
// each opens the file, takes its lock, looks at it, and lets go again.
class Journal {
 public:
  explicit Journal(std::string path);

  const std::string& Path() const { return path_; }
  JournalFormat Format() const { return format_; }

  // Makes the file when it is absent and checks that it is a journal,
  // writing nothing: for a program that wants to know before it starts.
  platform::Failure Check() const;
  // Appends `record` and puts it on the disk. None when it is recorded; a
  // failure, with its text naming the file, when it is not.
  platform::Failure Append(const JournalRecord& record) const;

 private:
  platform::Failure Write(const JournalRecord* record) const;

  std::string path_;
  JournalFormat format_;
};

// "found", "not-found", "error": the outcome's word in JSON Lines.
std::string_view OutcomeWord(JournalOutcome outcome);

}  // namespace vpo::app
