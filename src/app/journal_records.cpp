/*
 * Builds journal records from identification results, from errors and from a survey of every
 * instrument. NewJournalRecord stamps each with the time and computer name, and its outcome starts
 * as NotFound; the others fill the link, where, values and reason.
 */
#include "app/journal_records.h"

#include <algorithm>

#include "app/texts.h"
#include "identification/link_report.h"
#include "identification/where_found.h"
#include "platform/journal_file/journal_file.h"
#include "platform/text/text_codec.h"

namespace vpo::app {
namespace {

// What the links could name about an identification that found nothing.
std::string LinkFailures(const std::vector<LinkReport>& reports) {
  // Joins the failure texts of failed reports with "; ": "a" and "b" give "a; b"; none gives "".
  std::string reasons;
  for (const LinkReport& report : reports) {
    if (!report.failure) continue;
    if (!reasons.empty()) reasons += "; ";
    reasons += report.failure.text;
  }
  return reasons;
}

}  // namespace

JournalRecord NewJournalRecord() {
  JournalRecord record;
  record.time = platform::LocalTimeIso8601();
  record.computer = platform::ComputerName();
  return record;
}

JournalRecord FoundRecord(const IdentificationResult& result, std::string where) {
  JournalRecord record = NewJournalRecord();
  // A result not found yields the bare NotFound record, with no where.
  if (!result.found()) return record;
  const std::array<std::string, 3> cells = ValueCells(result);
  record.outcome = JournalOutcome::Found;
  record.link = LinkName(result.link);
  record.where = std::move(where);
  // When the model lacks ModelPrefix, number stays empty.
  record.model = cells[0];
  // The number is what follows the model's prefix.
  if (result.model.starts_with(ModelPrefix))
    record.number = platform::Cp1251ToUtf8(std::string_view(result.model).substr(ModelPrefix.size()));
  record.version = cells[1];
  record.digitalId = cells[2];
  return record;
}

JournalRecord IdentificationRecord(const LinkSet& links, const IdentificationResult& result) {
  if (result.found()) return FoundRecord(result, WhereFound(links, &result));
  JournalRecord record = NewJournalRecord();
  record.where = WhereFound(links, &result);
  // Only the links' named failures become the reason; none leaves it empty.
  record.reason = LinkFailures(ReportLinks(links, &result));
  return record;
}

JournalRecord ErrorRecord(const LinkSet& links, std::string reason) {
  JournalRecord record = NewJournalRecord();
  record.outcome = JournalOutcome::Error;
  // No result is passed, since the error ended the identification.
  record.where = WhereFound(links, nullptr);
  record.reason = std::move(reason);
  return record;
}

std::vector<JournalRecord> SurveyRecords(const InstrumentSurvey& survey) {
  std::vector<JournalRecord> records;
  for (const FoundInstrument& instrument : survey.instruments)
    records.push_back(FoundRecord(instrument.result, instrument.where));
  for (const LinkReport& report : survey.reports) {
    if (!report.failure) continue;
    // A failure also listed in unread by link and outcome is an error; where stays empty for these
    // records.
    const bool unread = std::any_of(survey.unread.begin(), survey.unread.end(), [&](const LinkReport& u) {
      return u.link == report.link && u.outcome == report.outcome;
    });
    JournalRecord record = NewJournalRecord();
    record.outcome = unread ? JournalOutcome::Error : JournalOutcome::NotFound;
    record.link = report.link;
    record.reason = report.failure.text;
    records.push_back(std::move(record));
  }
  // With no instrument and no failure, one bare NotFound record still notes the run.
  if (records.empty()) records.push_back(NewJournalRecord());
  return records;
}

}  // namespace vpo::app
