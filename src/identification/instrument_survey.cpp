#include "identification/instrument_survey.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "links/errors.h"
#include "links/fixed_port_chooser.h"
#include "links/serial_link.h"
#include "links/serial_port_names.h"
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

std::string Where(const std::string& portName) {
  const std::string device = platform::SerialDevicePath(portName);
  return std::string(platform::WithoutDeviceNamespace(device.empty() ? portName : device));
}

SerialPortOutcome ProbeOnePort(const std::string& text) {
  SerialPortOutcome outcome;
  outcome.port = text;
  outcome.where = Where(PortName(text));
  FixedPortChooser chooser(text, -1);
  SerialLink link(chooser);
  bool answered = false;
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
  } catch (const Error&) {
    // The link keeps why it threw.
    outcome.failure = link.LastFailure();
  } catch (const std::exception& e) {
    // Nothing may leave a worker thread.
    outcome.failure = {platform::FailureKind::Other, e.what()};
  }
  outcome.kind = answered ? SerialPortOutcome::Kind::WordReadFailed : SerialPortOutcome::Kind::NotOpened;
  return outcome;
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

}  // namespace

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

std::vector<SerialPortOutcome> ProbeSerialPorts(const std::vector<std::string>& ports, size_t maxThreads) {
  std::vector<SerialPortOutcome> outcomes(ports.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < ports.size();) outcomes[i] = ProbeOnePort(ports[i]);
  };
  const size_t threads = std::min(ports.size(), std::max<size_t>(maxThreads, 1));
  std::vector<std::thread> workers;
  workers.reserve(threads);
  try {
    for (size_t i = 0; i < threads; ++i) workers.emplace_back(work);
  } catch (...) {
    // No more threads to be had: those that started take every port.
    if (workers.empty()) work();
  }
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

InstrumentSurvey SurveyInstruments(FtdiLink& ftdi, const std::vector<std::string>& ports, HidLink& hid) {
  InstrumentSurvey survey;

  ftdi.ScanFtdiDevices();
  for (const FtdiFamilyDevice& device : ftdi.FamilyDevices())
    survey.instruments.push_back(Instrument(FoundBy::Ftdi, std::to_string(device.index), device.serial));
  survey.reports.push_back(FtdiReport(ftdi));

  if (ports.empty()) survey.reports.push_back({"serial", "no port to probe", {}});
  for (const SerialPortOutcome& outcome : ProbeSerialPorts(ports)) {
    if (outcome.kind == SerialPortOutcome::Kind::Found)
      survey.instruments.push_back(Instrument(FoundBy::Serial, outcome.where, DecimalText(outcome.word)));
    survey.reports.push_back({"serial", SerialOutcomeText(outcome),
                              Placed(PortDisplayName(PortName(outcome.port)), outcome.failure)});
    if (outcome.kind == SerialPortOutcome::Kind::WordReadFailed)
      survey.unread.push_back(survey.reports.back());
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
