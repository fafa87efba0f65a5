#include "identification/instrument_watch.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "links/serial_port_names.h"
#include "platform/process/descriptors.h"
#include "platform/serial/serial_port_list.h"

namespace vpo {
namespace {

using Clock = std::chrono::steady_clock;
using platform::DeviceChange;
using platform::Failure;
using platform::FailureKind;
using Outcome = SerialPortOutcome::Kind;

bool SameInstrument(const FoundInstrument& a, const FoundInstrument& b) {
  return a.link == b.link && a.where == b.where && a.result.model == b.result.model &&
         a.result.version == b.result.version && a.result.digitalId == b.result.digitalId;
}

// The port name that a port text opens; the text itself when it names none.
std::string PortName(const std::string& text) {
  platform::Result<std::string> name = ComPortName(text, -1);
  return name.failure ? text : std::move(name.value);
}

std::string Identity(const std::string& text) {
  return platform::SerialPortIdentity(PortName(text));
}

// An FTDI instrument on the list, known by what does not change while it
// stays plugged in.
struct FtdiInstrument {
  uint32_t locId = 0;
  std::string serial;
  std::string description;
  FoundInstrument instrument;

  bool SameDevice(const FtdiInstrument& other) const {
    return locId == other.locId && serial == other.serial && description == other.description;
  }
};

// A serial port that is watched: one named by the caller, or one that came.
struct Port {
  std::string text;      // what is opened: the named text, or the port's name
  std::string identity;  // the port it leads to
  bool named = false;
  uint64_t generation = 0;  // this coming of the port; probes of an earlier one do not count
  std::optional<FoundInstrument> instrument;
  Clock::time_point due = Clock::time_point::max();  // its next probe
  Clock::time_point cameAt{};
  bool probing = false;
  // What the last probe that was said ended in, so a named port that keeps
  // failing in the same way is noted once.
  std::optional<std::pair<Outcome, FailureKind>> said;
};

// Probes running on threads of their own: one job, one or more ports.
struct ProbedPort {
  std::string text;
  uint64_t generation;
};
struct ProbeJob {
  std::vector<ProbedPort> ports;
  Clock::time_point started;
  std::vector<SerialPortOutcome> outcomes;
  bool done = false;  // under the watch's lock
  std::thread thread;
};

std::string OutcomeText(const SerialPortOutcome& outcome) {
  const std::string failure = outcome.failure ? ": " + outcome.failure.text : std::string();
  switch (outcome.kind) {
    case Outcome::Found:
      return "found the instrument";
    case Outcome::NoAnswer:
      return "no answer to the probe" + failure;
    case Outcome::NotOpened:
      return "not opened" + failure;
    case Outcome::WordReadFailed:
      return "answered the probe, then the word read failed" + failure;
    case Outcome::NotReopened:
      return "answered the probe, then not opened again for the word read" + failure;
  }
  return {};
}

// A refusal that a port which has just come may get for a moment: its node
// is not there yet, udev has not given it its group yet, or another program
// (a modem manager) looks at it first.
bool Passing(const SerialPortOutcome& outcome) {
  if (outcome.kind != Outcome::NotOpened) return false;
  const FailureKind kind = outcome.failure.kind;
  return kind == FailureKind::NoSuchDevice || kind == FailureKind::PermissionDenied ||
         kind == FailureKind::Busy;
}

class Watch {
 public:
  Watch(const WatchSettings& settings, platform::DeviceWatch& devices, FtdiLink& ftdi, HidLink& hid,
        WatchListener& listener)
      : settings_(settings), devices_(devices), ftdi_(ftdi), hid_(hid), listener_(listener) {}

  ~Watch() { JoinAll(); }

  Failure Run() {
    for (const std::string& text : settings_.excluded) excluded_.push_back(Identity(text));
    for (const std::string& text : PortsToProbe(settings_.ports, settings_.excluded)) {
      Port port;
      port.text = text;
      port.identity = Identity(text);
      port.named = true;
      port.generation = ++generations_;
      port.due = Clock::now();
      ports_.push_back(std::move(port));
    }
    if (Failure failure = LookAtLists()) return failure;
    platform::Result<std::vector<DeviceChange>> present = devices_.SerialPortsPresent();
    if (present.failure) return present.failure;
    for (const DeviceChange& change : present.value) {
      if (Failure failure = PortCame(change, std::chrono::milliseconds(0))) return failure;
    }
    listener_.Ready(devices_.Source());

    std::vector<DeviceChange> changes;
    while (!devices_.StopRequested()) {
      StartDueProbes();
      if (Failure failure = TakeProbeResults()) return failure;
      if (devices_.StopRequested()) break;
      changes.clear();
      if (Failure failure = devices_.Wait(TimeToNextWork(), changes)) return failure;
      if (devices_.StopRequested()) break;
      if (Failure failure = Handle(changes)) return failure;
      if (Failure failure = TakeProbeResults()) return failure;
      if (listsDue_ <= Clock::now()) {
        settling_ = false;
        if (Failure failure = LookAtLists()) return failure;
      }
    }
    return {};
  }

 private:
  Failure Report(WatchEvent::Kind kind, const FoundInstrument& instrument) {
    WatchEvent event;
    event.kind = kind;
    event.time = std::chrono::system_clock::now();
    event.instrument = instrument;
    return listener_.Event(event);
  }

  void Note(std::string_view link, std::string outcome, Failure failure = {}, bool unasked = false) {
    listener_.Note({link, std::move(outcome), std::move(failure)}, unasked);
  }

  // --- the device lists ---

  Failure LookAtLists() {
    listsDue_ = Clock::time_point::max();
    if (Failure failure = LookAtFtdi()) return failure;
    return LookAtHid();
  }

  Failure LookAtFtdi() {
    ftdi_.ScanFtdiDevices();
    std::vector<FtdiInstrument> now;
    for (const FtdiFamilyDevice& device : ftdi_.FamilyDevices()) {
      FtdiInstrument instrument{device.locId, device.serial, device.description, {}};
      instrument.instrument = {FoundBy::Ftdi, FtdiLocationText(device.locId),
                               FoundResult(FoundBy::Ftdi, device.serial)};
      now.push_back(std::move(instrument));
    }
    if (ftdi_.LastFailure().text != ftdiSaid_) {
      ftdiSaid_ = ftdi_.LastFailure().text;
      if (ftdi_.LastFailure()) Note("ftdi", "the FTDI device list: " + ftdiSaid_, ftdi_.LastFailure());
    }
    // A list that could not be read shows nothing: that is no instrument gone.
    if (ftdi_.LastFailure()) return {};
    for (auto it = ftdiPresent_.begin(); it != ftdiPresent_.end();) {
      const bool stays =
          std::any_of(now.begin(), now.end(), [&](const FtdiInstrument& n) { return n.SameDevice(*it); });
      if (stays) {
        ++it;
        continue;
      }
      const FtdiInstrument gone = std::move(*it);
      it = ftdiPresent_.erase(it);
      if (Failure failure = Report(WatchEvent::Kind::Gone, gone.instrument)) return failure;
    }
    for (FtdiInstrument& instrument : now) {
      const bool known = std::any_of(ftdiPresent_.begin(), ftdiPresent_.end(),
                                     [&](const FtdiInstrument& p) { return p.SameDevice(instrument); });
      if (known) continue;
      // While a change settles, a device without a serial number may be one
      // whose strings the system has not finished writing (or is taking
      // away): the look after it decides.
      if (settling_ && instrument.serial.empty()) continue;
      ftdiPresent_.push_back(instrument);
      if (Failure failure = Report(WatchEvent::Kind::Found, instrument.instrument)) return failure;
    }
    return {};
  }

  Failure LookAtHid() {
    std::vector<FoundInstrument> now;
    // Devices whose serial number cannot be read while a change settles
    // (the system may not have finished making or unmaking them): the look
    // after it decides, by the link's rule, what they are.
    std::vector<std::string> unsure;
    for (const HidInstrument& device : hid_.FindHidInstruments()) {
      if (!device.serialRead && settling_)
        unsure.push_back(device.path);
      else
        now.push_back({FoundBy::Hid, device.path, FoundResult(FoundBy::Hid, DecimalText(device.number))});
    }
    if (hid_.LastFailure().text != hidSaid_) {
      hidSaid_ = hid_.LastFailure().text;
      if (hid_.LastFailure()) Note("hid", "HID: " + hidSaid_, hid_.LastFailure());
    }
    if (hid_.HidAvailable() && hid_.LastFailure()) return {};  // the list could not be made
    for (auto it = hidPresent_.begin(); it != hidPresent_.end();) {
      if (std::any_of(now.begin(), now.end(),
                      [&](const FoundInstrument& n) { return SameInstrument(n, *it); }) ||
          std::find(unsure.begin(), unsure.end(), it->where) != unsure.end()) {
        ++it;
        continue;
      }
      const FoundInstrument gone = std::move(*it);
      it = hidPresent_.erase(it);
      if (Failure failure = Report(WatchEvent::Kind::Gone, gone)) return failure;
    }
    for (const FoundInstrument& instrument : now) {
      if (std::any_of(hidPresent_.begin(), hidPresent_.end(),
                      [&](const FoundInstrument& p) { return SameInstrument(p, instrument); }))
        continue;
      hidPresent_.push_back(instrument);
      if (Failure failure = Report(WatchEvent::Kind::Found, instrument)) return failure;
    }
    return {};
  }

  // --- serial ports ---

  bool Excluded(const std::string& identity) const {
    return std::find(excluded_.begin(), excluded_.end(), identity) != excluded_.end();
  }

  Port* Named(const std::string& identity) {
    for (Port& port : ports_)
      if (port.named && port.identity == identity) return &port;
    return nullptr;
  }

  Port* Came(const std::string& text) {
    for (Port& port : ports_)
      if (!port.named && port.text == text) return &port;
    return nullptr;
  }

  // The port of an FTDI device that the list has as an instrument of the
  // family: the FTDI link reports that instrument.
  bool FtdiInstrumentsPort(const platform::UsbIdentity& usb) const {
    constexpr uint16_t kFtdiVendorId = 0x0403;
    if (!usb.known || usb.vendorId != kFtdiVendorId) return false;
    // Where the system gives the device's product string, the list's
    // description is made of it.
    if (usb.product) return usb.product->find(FtdiLink::FamilyTag) != std::string::npos;
    // Otherwise the port's channel serial: the list's serial, or that with
    // the channel letter of a single-channel chip.
    return std::any_of(ftdiPresent_.begin(), ftdiPresent_.end(), [&](const FtdiInstrument& i) {
      return usb.serial == i.serial ||
             (usb.serial.size() == i.serial.size() + 1 && usb.serial.starts_with(i.serial));
    });
  }

  Failure PortCame(const DeviceChange& change, std::chrono::milliseconds settle) {
    const std::string identity = platform::SerialPortIdentity(change.port);
    // Named ports are probed as such; a port known to have come already (seen
    // both in the list at the start and in its event) stays as it is.
    if (Named(identity) != nullptr || Excluded(identity) || Came(change.port) != nullptr) return {};
    if (FtdiInstrumentsPort(change.usb)) {
      Note("serial", PortDisplayName(change.port) + ": not probed: the FTDI device list has its instrument");
      return {};
    }
    Port port;
    port.text = change.port;
    port.identity = identity;
    port.generation = ++generations_;
    port.cameAt = Clock::now();
    port.due = port.cameAt + settle;
    ports_.push_back(std::move(port));
    return {};
  }

  Failure PortWent(const std::string& text) {
    const auto it =
        std::find_if(ports_.begin(), ports_.end(), [&](const Port& p) { return !p.named && p.text == text; });
    if (it == ports_.end()) return {};
    const std::optional<FoundInstrument> instrument = std::move(it->instrument);
    ports_.erase(it);
    return instrument ? Report(WatchEvent::Kind::Gone, *instrument) : Failure{};
  }

  Failure Handle(const std::vector<DeviceChange>& changes) {
    bool lookAtLists = false;
    bool lookAtPorts = false;
    for (const DeviceChange& change : changes) {
      switch (change.kind) {
        case DeviceChange::Kind::SerialPortAdded:
          if (Failure failure = PortCame(change, settings_.settle)) return failure;
          break;
        case DeviceChange::Kind::SerialPortRemoved:
          if (Failure failure = PortWent(change.port)) return failure;
          break;
        case DeviceChange::Kind::DevicesChanged:
          lookAtLists = true;
          break;
        case DeviceChange::Kind::LookAgain:
          lookAtLists = lookAtPorts = true;
          break;
      }
    }
    if (lookAtLists) {
      settling_ = true;
      if (Failure failure = LookAtLists()) return failure;
      // And once more when the change has settled: a device still on its way
      // out is in the lists now, one that came may not be open to us yet.
      listsDue_ = Clock::now() + settings_.settle;
    }
    if (lookAtPorts) return LookAtPorts();
    return {};
  }

  // The serial ports present, against those known to have come.
  Failure LookAtPorts() {
    platform::Result<std::vector<DeviceChange>> present = devices_.SerialPortsPresent();
    if (present.failure) return present.failure;
    std::vector<std::string> gone;
    for (const Port& port : ports_) {
      if (port.named) continue;
      if (std::none_of(present.value.begin(), present.value.end(),
                       [&](const DeviceChange& c) { return c.port == port.text; }))
        gone.push_back(port.text);
    }
    for (const std::string& text : gone) {
      if (Failure failure = PortWent(text)) return failure;
    }
    for (const DeviceChange& change : present.value) {
      if (Came(change.port) != nullptr) continue;
      if (Failure failure = PortCame(change, settings_.settle)) return failure;
    }
    return {};
  }

  void StartDueProbes() {
    const Clock::time_point now = Clock::now();
    auto job = std::make_unique<ProbeJob>();
    job->started = now;
    std::vector<std::string> texts;
    for (Port& port : ports_) {
      if (port.probing || port.due > now) continue;
      port.probing = true;
      port.due = Clock::time_point::max();
      job->ports.push_back({port.text, port.generation});
      texts.push_back(port.text);
    }
    if (texts.empty()) return;
    ProbeJob& started = *jobs_.emplace_back(std::move(job));
    started.thread = std::thread([this, &started, texts = std::move(texts)] {
      // As many at once as the descriptors that the process may still open
      // allow, as --all sizes its turns.
      const std::optional<platform::DescriptorUse> use = platform::Descriptors();
      const size_t atOnce =
          PortsAtOnce(texts.size(), use ? std::optional<size_t>(use->Free()) : std::nullopt);
      std::vector<SerialPortOutcome> outcomes = ProbeSerialPorts(texts, atOnce);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        started.outcomes = std::move(outcomes);
        started.done = true;
      }
      devices_.Wake();
    });
  }

  Failure TakeProbeResults() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      ProbeJob& job = **it;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!job.done) {
          ++it;
          continue;
        }
      }
      job.thread.join();
      const std::unique_ptr<ProbeJob> finished = std::move(*it);
      it = jobs_.erase(it);
      for (size_t i = 0; i < finished->ports.size() && i < finished->outcomes.size(); ++i) {
        const auto& probed = finished->ports[i];
        const auto port = std::find_if(ports_.begin(), ports_.end(), [&](const Port& p) {
          return p.text == probed.text && p.generation == probed.generation;
        });
        if (port == ports_.end()) continue;  // it has gone meanwhile
        port->probing = false;
        if (Failure failure = Probed(*port, finished->outcomes[i], finished->started)) return failure;
      }
    }
    return {};
  }

  Failure Probed(Port& port, const SerialPortOutcome& outcome, Clock::time_point started) {
    const Clock::time_point now = Clock::now();
    if (port.named) {
      port.due = std::max(started + settings_.interval, now);
    } else if (Passing(outcome) && now - port.cameAt < settings_.retryFor) {
      port.due = now + settings_.retryEvery;
      return {};  // not said: it is tried again
    }
    const std::pair<Outcome, FailureKind> said{outcome.kind, outcome.failure.kind};
    if (!port.named || port.said != said) {
      port.said = said;
      Note("serial", PortDisplayName(PortName(port.text)) + ": " + OutcomeText(outcome), outcome.failure,
           outcome.kind == Outcome::WordReadFailed);
    }
    std::optional<FoundInstrument> found;
    if (outcome.kind == Outcome::Found)
      found = FoundInstrument{FoundBy::Serial, outcome.where,
                              FoundResult(FoundBy::Serial, DecimalText(outcome.word))};
    // Another program has the port for the moment: nothing is known about
    // the instrument on it.
    if (outcome.kind == Outcome::NotOpened && outcome.failure.kind == FailureKind::Busy && port.instrument)
      return {};
    if (port.instrument && (!found || !SameInstrument(*port.instrument, *found))) {
      const FoundInstrument gone = std::move(*port.instrument);
      port.instrument.reset();
      if (Failure failure = Report(WatchEvent::Kind::Gone, gone)) return failure;
    }
    if (found && !port.instrument) {
      port.instrument = found;
      return Report(WatchEvent::Kind::Found, *found);
    }
    return {};
  }

  std::optional<std::chrono::milliseconds> TimeToNextWork() const {
    Clock::time_point next = listsDue_;
    for (const Port& port : ports_)
      if (!port.probing) next = std::min(next, port.due);
    if (next == Clock::time_point::max()) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
  }

  void JoinAll() {
    for (const std::unique_ptr<ProbeJob>& job : jobs_)
      if (job->thread.joinable()) job->thread.join();
    jobs_.clear();
  }

  const WatchSettings& settings_;
  platform::DeviceWatch& devices_;
  FtdiLink& ftdi_;
  HidLink& hid_;
  WatchListener& listener_;

  std::vector<FtdiInstrument> ftdiPresent_;
  std::vector<FoundInstrument> hidPresent_;
  Clock::time_point listsDue_ = Clock::time_point::max();
  bool settling_ = false;  // a device came or went, and the lists will be looked at once more
  std::string ftdiSaid_, hidSaid_;

  std::vector<std::string> excluded_;
  std::vector<Port> ports_;
  uint64_t generations_ = 0;

  std::mutex mutex_;
  std::list<std::unique_ptr<ProbeJob>> jobs_;
};

}  // namespace

std::string_view WatchEventName(WatchEvent::Kind kind) {
  return kind == WatchEvent::Kind::Found ? "found" : "gone";
}

std::string FtdiLocationText(uint32_t locId) {
  char text[24];
  std::snprintf(text, sizeof text, "loc 0x%X", static_cast<unsigned>(locId));
  return text;
}

platform::Failure WatchInstruments(const WatchSettings& settings, platform::DeviceWatch& devices,
                                   FtdiLink& ftdi, HidLink& hid, WatchListener& listener) {
  Watch watch(settings, devices, ftdi, hid, listener);
  return watch.Run();
}

}  // namespace vpo
