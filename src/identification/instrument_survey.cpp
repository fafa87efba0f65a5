#include "identification/instrument_survey.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <thread>

#include "identification/where_found.h"
#include "links/errors.h"
#include "links/fixed_port_chooser.h"
#include "links/serial_link.h"
#include "links/serial_port_names.h"
#include "platform/process/descriptors.h"
#include "platform/serial/com_port_name.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/serial_port_list.h"

namespace vpo {
namespace {

FoundInstrument Instrument(FoundBy link, std::string where, std::string_view number) {
  return {link, std::move(where), FoundResult(link, number)};
}

// The port name that the link opens for a port text; the text itself when
// it names none (it has been checked before it gets here).
std::string PortName(const std::string& text) {
  platform::Result<std::string> name = ComPortName(text, -1);
  return name.failure ? text : std::move(name.value);
}

platform::Failure OutOfMemory() {
  return {platform::FailureKind::OutOfResources, "out of memory"};
}

// One port on a link of its own, as a worker thread has it: nothing may
// leave it. ProbePort keeps every failure of the link itself; what is left
// to fail is memory for the link and its outcome.
SerialPortOutcome ProbeOnePort(const std::string& text) noexcept {
  try {
    FixedPortChooser chooser(text, -1);
    SerialLink link(chooser);
    return ProbePort(link, text);
  } catch (...) {
    SerialPortOutcome outcome;
    outcome.kind = SerialPortOutcome::Kind::NotOpened;
    outcome.failure = OutOfMemory();
    try {
      outcome.port = text;
    } catch (...) {
      // The outcome is in the order of the ports all the same.
    }
    return outcome;
  }
}

bool NotOpened(const SerialPortOutcome& outcome) {
  return outcome.kind == SerialPortOutcome::Kind::NotOpened ||
         outcome.kind == SerialPortOutcome::Kind::NotReopened;
}

bool ShortOfResources(const SerialPortOutcome& outcome) {
  return outcome.failure.kind == platform::FailureKind::OutOfResources;
}

platform::Failure NoDescriptorFree(const platform::DescriptorUse& use) {
  return {platform::FailureKind::OutOfResources, "not one file descriptor is free (the process may have " +
                                                     std::to_string(use.limit) + " open at once: ulimit -n)"};
}

std::string SerialOutcomeText(const SerialPortOutcome& outcome) {
  const std::string port = PortDisplayName(PortName(outcome.port));
  const std::string failure = outcome.failure ? ": " + outcome.failure.text : std::string();
  switch (outcome.kind) {
    case SerialPortOutcome::Kind::Found:
      return port + ": found the instrument";
    case SerialPortOutcome::Kind::NoAnswer:
      return port + ": no answer to the probe" + failure;
    case SerialPortOutcome::Kind::NotOpened:
      return port + ": not opened" + failure;
    case SerialPortOutcome::Kind::WordReadFailed:
      return port + ": answered the probe, then the word read failed: " + outcome.failure.text;
    case SerialPortOutcome::Kind::NotReopened:
      return port + ": answered the probe, then not opened again for the word read: " + outcome.failure.text;
  }
  return port;
}

platform::Failure Placed(const std::string& place, const platform::Failure& failure) {
  if (!failure) return failure;
  return {failure.kind, place + ": " + failure.text};
}

LinkReport FtdiReport(const FtdiLink& ftdi) {
  LinkReport report{"ftdi", {}, Placed("the FTDI device list", ftdi.LastFailure())};
  const uint32_t listed = ftdi.DevicesListed();
  const size_t family = ftdi.FamilyDevices().size();
  if (report.failure) {
    report.outcome = report.failure.text;
  } else {
    report.outcome = std::to_string(listed) + (listed == 1 ? " device" : " devices") + " listed, " +
                     (family == 0 ? std::string("none") : std::to_string(family)) + " of the family";
  }
  return report;
}

// The line that says how many ports were probed at once, when the
// descriptors that the process may still open held the number down.
std::optional<LinkReport> AtOnceReport(size_t ports, size_t atOnce,
                                       const std::optional<platform::DescriptorUse>& use) {
  if (!use || ports <= 1 || atOnce >= std::min(ports, kMostPortsAtOnce)) return std::nullopt;
  return LinkReport{"serial",
                    std::to_string(ports) + " ports, " + std::to_string(atOnce) +
                        " at a time: the process may have " + std::to_string(use->limit) +
                        " file descriptors open at once, and " + std::to_string(use->open) + " are open",
                    {}};
}

}  // namespace

SerialPortOutcome ProbePort(SerialLink& link, const std::string& text) {
  SerialPortOutcome outcome;
  outcome.port = text;
  outcome.where = SerialPortPlace(PortName(text));
  bool answered = false;
  // Said whatever the outcome: the port's latest open is the word read's
  // when there was one, else the probe's.
  struct KeepNote {
    SerialPortOutcome& outcome;
    const SerialLink& link;
    ~KeepNote() {
      try {
        outcome.note = link.FComHandle.LastNote();
      } catch (...) {
        // Out of memory for the note: the outcome stands without it.
      }
    }
  } keepNote{outcome, link};
  try {
    answered = link.ProbeInstrument() != 0;
    if (!answered) {
      outcome.failure = link.LastFailure();
      const bool opened = !outcome.failure || outcome.failure.kind == platform::FailureKind::LineFailed;
      outcome.kind = opened ? SerialPortOutcome::Kind::NoAnswer : SerialPortOutcome::Kind::NotOpened;
      return outcome;
    }
    const int32_t word = link.ReadInstrumentWord(InstrumentNumberAddress);
    outcome.kind = SerialPortOutcome::Kind::Found;
    outcome.word = static_cast<uint16_t>(static_cast<uint32_t>(word) & 0xFFFFu);
    return outcome;
  } catch (const PortUnavailable&) {
    // The port's own reason, as for a port that did not open for the probe.
    outcome.kind = SerialPortOutcome::Kind::NotReopened;
    outcome.failure = link.FComHandle.LastFailure();
    return outcome;
  } catch (const Error&) {
    // The link keeps why it threw.
    outcome.failure = link.LastFailure();
  } catch (const std::bad_alloc&) {
    outcome.failure = OutOfMemory();
  } catch (const std::exception& e) {
    outcome.failure = {platform::FailureKind::Other, e.what()};
  }
  outcome.kind = answered ? SerialPortOutcome::Kind::WordReadFailed : SerialPortOutcome::Kind::NotOpened;
  return outcome;
}

LinkReport SerialPortReport(const SerialPortOutcome& outcome) {
  return {"serial", SerialOutcomeText(outcome),
          Placed(PortDisplayName(PortName(outcome.port)), outcome.failure)};
}

size_t PortsAtOnce(size_t ports, std::optional<size_t> freeDescriptors) {
  size_t atOnce = std::min(ports, kMostPortsAtOnce);
  if (freeDescriptors) {
    const size_t usable = *freeDescriptors > kDescriptorsSpare ? *freeDescriptors - kDescriptorsSpare : 0;
    atOnce = std::min(atOnce, usable / kDescriptorsPerPort);
  }
  return std::max<size_t>(atOnce, 1);
}

std::vector<std::string> PortsToProbe(const std::vector<std::string>& candidates,
                                      const std::vector<std::string>& excluded) {
  std::vector<std::string> seen;
  for (const std::string& text : excluded) seen.push_back(platform::SerialPortIdentity(PortName(text)));
  std::vector<std::string> ports;
  for (const std::string& text : candidates) {
    std::string identity = platform::SerialPortIdentity(PortName(text));
    if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
    seen.push_back(std::move(identity));
    ports.push_back(text);
  }
  return ports;
}

std::vector<SerialPortOutcome> ProbeSerialPorts(const std::vector<std::string>& ports, size_t atOnce) {
  std::vector<SerialPortOutcome> outcomes(ports.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < ports.size();) outcomes[i] = ProbeOnePort(ports[i]);
  };
  // The calling thread is one of the workers: when no other thread can be
  // had, fewer ports are worked on at once, and none is left out.
  std::vector<std::thread> helpers;
  const size_t threads = std::min(ports.size(), std::max<size_t>(atOnce, 1));
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::exception&) {
      break;
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();

  // Ports that the process was too short to probe, once more one at a time,
  // now that no other port holds anything. With not one descriptor free no
  // port can be opened at all, whatever else its failure seemed to say.
  const std::optional<platform::DescriptorUse> use = platform::Descriptors();
  for (size_t i = 0; i < ports.size(); ++i) {
    if (!NotOpened(outcomes[i])) continue;
    if (use && use->Free() == 0) {
      outcomes[i].failure = NoDescriptorFree(*use);
    } else if (ShortOfResources(outcomes[i])) {
      outcomes[i] = ProbeOnePort(ports[i]);
    }
  }
  return outcomes;
}

InstrumentSurvey SurveyInstruments(FtdiLink& ftdi, const std::vector<std::string>& ports, HidLink& hid) {
  InstrumentSurvey survey;

  ftdi.ScanFtdiDevices();
  for (const FtdiFamilyDevice& device : ftdi.FamilyDevices())
    survey.instruments.push_back(Instrument(FoundBy::Ftdi, std::to_string(device.index), device.serial));
  survey.reports.push_back(FtdiReport(ftdi));

  if (ports.empty()) survey.reports.push_back({"serial", "no port to probe", {}});
  const std::optional<platform::DescriptorUse> use = platform::Descriptors();
  const size_t atOnce = PortsAtOnce(ports.size(), use ? std::optional<size_t>(use->Free()) : std::nullopt);
  if (std::optional<LinkReport> report = AtOnceReport(ports.size(), atOnce, use))
    survey.reports.push_back(std::move(*report));
  for (const SerialPortOutcome& outcome : ProbeSerialPorts(ports, atOnce)) {
    if (outcome.kind == SerialPortOutcome::Kind::Found)
      survey.instruments.push_back(Instrument(FoundBy::Serial, outcome.where, DecimalText(outcome.word)));
    survey.reports.push_back(SerialPortReport(outcome));
    if (ShortOfResources(outcome)) {
      survey.unprobed.push_back(survey.reports.back());
    } else if (outcome.kind == SerialPortOutcome::Kind::WordReadFailed ||
               outcome.kind == SerialPortOutcome::Kind::NotReopened) {
      survey.unread.push_back(survey.reports.back());
    }
    if (!outcome.note.empty())
      survey.reports.push_back(
          {"serial", PortDisplayName(PortName(outcome.port)) + ": note: " + outcome.note, {}});
  }

  const std::vector<HidInstrument> devices = hid.FindHidInstruments();
  for (const HidInstrument& device : devices) {
    survey.instruments.push_back(Instrument(FoundBy::Hid, device.path, DecimalText(device.number)));
    survey.reports.push_back(
        {"hid",
         device.path + (device.serialRead ? ": found the instrument"
                                          : ": found the instrument; its serial number cannot be "
                                            "read, so its number shows as 0"),
         {}});
  }
  if (devices.empty()) {
    LinkReport report{"hid", "no device of the family", Placed("HID", hid.LastFailure())};
    if (report.failure) report.outcome = report.failure.text;
    survey.reports.push_back(std::move(report));
  }
  return survey;
}

}  // namespace vpo
