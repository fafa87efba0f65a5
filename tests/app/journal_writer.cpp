// Appends records to a journal as fast as it can, for the tests of two
// programs writing one journal at once:
//
//   journal_writer FILE COUNT TAG
//
// Record i of writer TAG has the number "TAG-i", and a reason long enough
// (several kilobytes, with separators and quotes) that two records mixed by
// the system would show. Exit status 0 when every record was recorded; 1
// with the failure on standard error at the first that was not.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/journal.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: journal_writer FILE COUNT TAG\n", stderr);
    return 2;
  }
  const vpo::app::Journal journal(argv[1]);
  const int count = std::atoi(argv[2]);
  const std::string tag = argv[3];
  for (int i = 0; i < count; ++i) {
    vpo::app::JournalRecord record;
    record.time = "2025-03-14T09:26:53+03:00";
    record.computer = "BENCH-" + tag;
    record.link = "serial";
    record.where = "COM" + std::to_string(i % 30 + 1);
    record.number = tag + "-" + std::to_string(i);
    record.model = "ЗЕЛ-ВРТ/" + record.number;
    record.version = "V10.20";
    record.digitalId = "365855C93D425F2EAA3A55EEB4813D26";
    record.outcome = vpo::app::JournalOutcome::Found;
    for (int k = 0; k < 100; ++k) record.reason += tag + "; \"запись\" " + std::to_string(k) + " ";
    if (const vpo::platform::Failure failure = journal.Append(record)) {
      std::fprintf(stderr, "record %d: %s\n", i, failure.text.c_str());
      return 1;
    }
  }
  return 0;
}
