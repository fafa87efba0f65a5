/*
 * Builds the word reports of one identification, one per link in the order the sequence asks them:
 * FTDI, serial, HID. Each report picks its outcome line from which link the result names and from
 * the failure that link recorded, and Placed prefixes that failure's text with where it happened.
 * ReportLinks then slips the port's open note in right after the serial report, as a fourth entry
 * with no failure.
 */
#include "identification/link_report.h"

#include "links/serial_port_names.h"

namespace vpo {
namespace {

platform::Failure Placed(std::string_view place, const platform::Failure& failure) {
  // A failure of kind None passes through unchanged, so an empty text never gets a place prefixed
  // to it.
  if (!failure) return failure;
  return {failure.kind, std::string(place) + ": " + failure.text};
}

LinkReport FtdiReport(const FtdiLink& ftdi, const IdentificationResult* result) {
  LinkReport report{"ftdi", {}, Placed("the FTDI device list", ftdi.LastFailure())};
  const uint32_t listed = ftdi.DevicesListed();
  // A find takes precedence over a list failure: the outcome says found, and the failure stays in
  // the report beside it.
  if (result != nullptr && result->link == FoundBy::Ftdi) {
    report.outcome = "found the instrument among " + std::to_string(listed) + " devices";
  } else if (report.failure) {
    report.outcome = report.failure.text;
  } else {
    // For example, 1 listed gives "1 device listed, none of the family", and 3 give "3 devices
    // listed, none of the family".
    report.outcome =
        std::to_string(listed) + (listed == 1 ? " device" : " devices") + " listed, none of the family";
  }
  return report;
}

LinkReport SerialReport(const SerialLink& serial, const IdentificationResult* result) {
  LinkReport report{"serial", {}, {}};
  // After an FTDI find the serial link's state is not consulted, so a port and failure left over
  // from earlier are not reported.
  if (result != nullptr && result->link == FoundBy::Ftdi) {
    report.outcome = "not asked";
    return report;
  }
  if (serial.PortName().empty()) {
    // No port was named: the text names none, or the link was never asked.
    report.failure = serial.LastFailure();
    report.outcome = report.failure ? "the port text names no port" : "not asked";
    return report;
  }
  const std::string port = PortDisplayName(serial.PortName());
  // The port's own failure: why it was not opened, or how its line failed.
  const platform::Failure& failure = serial.FComHandle.LastFailure();
  report.failure = Placed(port, failure);
  // LineFailed is raised only after the port had opened and its line then failed, so every other
  // failure kind counts as not opened.
  const bool opened = !failure || failure.kind == platform::FailureKind::LineFailed;
  if (!opened && result == nullptr) {
    // Only a probe that was answered leads to the word read.
    report.outcome = port + ": answered the probe, then not opened again for the word read: " + failure.text;
  } else if (!opened) {
    report.outcome = port + ": not opened: " + failure.text;
  } else if (result == nullptr) {
    report.outcome = port + ": the word read failed" + (failure ? ": " + failure.text : std::string());
  } else if (result->link == FoundBy::Serial) {
    report.outcome = port + ": found the instrument";
  } else {
    report.outcome = port + ": no answer to the probe" + (failure ? ": " + failure.text : std::string());
  }
  return report;
}

LinkReport HidReport(const HidLink& hid, const IdentificationResult* result) {
  LinkReport report{"hid", {}, Placed("HID", hid.LastFailure())};
  // A null result, or a find by an earlier link, means HID was never reached, so any failure it
  // still holds is dropped.
  if (result == nullptr || result->link == FoundBy::Ftdi || result->link == FoundBy::Serial) {
    report.outcome = "not asked";
    report.failure = {};
  } else if (result->link == FoundBy::Hid) {
    report.outcome = "found the instrument";
  } else if (report.failure) {
    report.outcome = report.failure.text;
  } else {
    report.outcome = "no device of the family";
  }
  return report;
}

}  // namespace

std::vector<LinkReport> ReportLinks(const LinkSet& links, const IdentificationResult* result) {
  std::vector<LinkReport> reports = {FtdiReport(links.ftdi(), result), SerialReport(links.serial(), result),
                                     HidReport(links.hid(), result)};
  // What the port's latest open could not make sure of, or did besides.
  const SerialLink& serial = links.serial();
  // The note is reported only when a port was named; inserting at begin() + 2 puts it after the
  // serial report and before the HID one.
  if (const std::string& note = serial.FComHandle.LastNote(); !note.empty() && !serial.PortName().empty())
    reports.insert(reports.begin() + 2,
                   {"serial", PortDisplayName(serial.PortName()) + ": note: " + note, {}});
  return reports;
}

}  // namespace vpo
