#pragma once
// The journal's records of identifications: what the window and
// vpo-identify write for a press, a run, or a run over every instrument.

#include <string>
#include <vector>

#include "app/journal.h"
#include "identification/identification.h"
#include "identification/instrument_survey.h"
#include "identification/link_set.h"

namespace vpo::app {

// A record of nothing yet, with the time (now) and the computer's name.
JournalRecord NewJournalRecord();

// The record of an instrument found (`result`, as the window shows it) at
// `where`.
JournalRecord FoundRecord(const IdentificationResult& result, std::string where);

// The record of the identification over `links` that gave `result`: found,
// with where and the four values; or not found, with the serial port asked
// and what the links could name as the reason (a busy port, a missing
// library).
JournalRecord IdentificationRecord(const LinkSet& links, const IdentificationResult& result);

// The record of an identification over `links` that ended in an error whose
// message is `reason`.
JournalRecord ErrorRecord(const LinkSet& links, std::string reason);

// The records of a run over every instrument (vpo-identify --all): one per
// instrument found; one per link or port that failed for a reason that it
// could name (an error for a port whose instrument answered and then could
// not be read, not found for the rest); and when neither, one of nothing
// found.
std::vector<JournalRecord> SurveyRecords(const InstrumentSurvey& survey);

}  // namespace vpo::app
