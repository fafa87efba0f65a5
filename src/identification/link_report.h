#pragma once
// What each link did in one identification, and why it failed where it did,
// in words: for front-ends that show it (the command-line identifier's
// --verbose and its JSON notes). The window shows none of it.

#include <string>
#include <string_view>
#include <vector>

#include "identification/identification.h"
#include "identification/link_set.h"
#include "platform/failure.h"

namespace vpo {

struct LinkReport {
  std::string_view link;      // "ftdi", "serial", "hid"
  std::string outcome;        // one line of UTF-8: what the link did or found
  platform::Failure failure;  // why it failed, with its place named; kind None when it did not
};

// The three links in the order the sequence asks them, after an
// identification over `links` that gave `result`, or that ended in an
// exception (result null: the serial link raised it). After the serial
// link's report, one more of its own when the port's latest open noted
// something ("PORT: note: ..."; no failure: it is no reason for JSON).
std::vector<LinkReport> ReportLinks(const LinkSet& links, const IdentificationResult* result);

}  // namespace vpo
