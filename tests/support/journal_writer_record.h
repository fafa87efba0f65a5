#pragma once
// The records that journal_writer (tests/app) appends, so that a test of
// two programs writing one journal knows what each line must be.

#include <string>

#include "app/journal.h"

namespace vpo::test {

// Record `i` of writer `tag`: number "TAG-i", and a reason of several
// kilobytes with separators and quotes, so that two records mixed by the
// system would show.
inline app::JournalRecord WriterRecord(const std::string& tag, int i) {
  app::JournalRecord record;
  record.time = "2025-03-14T09:26:53+03:00";
  record.computer = "BENCH-" + tag;
  record.link = "serial";
  record.where = "COM" + std::to_string(i % 30 + 1);
  record.number = tag + "-" + std::to_string(i);
  record.model = "ЗЕЛ-ВРТ/" + record.number;
  record.version = "V10.20";
  record.digitalId = "365855C93D425F2EAA3A55EEB4813D26";
  record.outcome = app::JournalOutcome::Found;
  for (int k = 0; k < 100; ++k) record.reason += tag + "; \"запись\" " + std::to_string(k) + " ";
  return record;
}

}  // namespace vpo::test
