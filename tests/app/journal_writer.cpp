// Appends records to a journal as fast as it can, for the tests of two
// programs writing one journal at once:
//
//   journal_writer FILE COUNT TAG
//
// Record i of writer TAG is vpo::test::WriterRecord(TAG, i). Exit status 0 when every record was recorded; 1
// with the failure on standard error at the first that was not.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/journal.h"
#include "support/journal_writer_record.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: journal_writer FILE COUNT TAG\n", stderr);
    return 2;
  }
  const vpo::app::Journal journal(argv[1]);
  const int count = std::atoi(argv[2]);
  const std::string tag = argv[3];
  for (int i = 0; i < count; ++i) {
    const vpo::app::JournalRecord record = vpo::test::WriterRecord(tag, i);
    if (const vpo::platform::Failure failure = journal.Append(record)) {
      std::fprintf(stderr, "record %d: %s\n", i, failure.text.c_str());
      return 1;
    }
  }
  return 0;
}
