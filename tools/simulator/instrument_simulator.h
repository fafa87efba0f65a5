#pragma once
// The instrument (instrument_protocol.h) played on a pseudo-terminal, so that
// the program, the tests and anyone without an instrument can talk to "an
// instrument" through an ordinary terminal device.
//
// Usage in a test:
//
//   vpo::sim::InstrumentSimulator sim;      // creates the pseudo-terminal
//   sim.SetWord(82, 1234);                  // word address 82 holds 1234
//   sim.SetMode(vpo::sim::Mode::Normal);
//   sim.Start();                            // serves on its own thread
//   OpenTheLinkOn(sim.Path());              // e.g. "/dev/pts/7"
//   ...
//   sim.HostBytes();                        // what the host sent, in order
//   sim.Stop();                             // also done by the destructor
//
// Every setter may be called before or while serving; the change applies
// from the next byte. The simulator keeps a descriptor of the terminal's
// device side open itself, so the host may open and close the device as
// often as it likes; each open starts a new connection (mute-after-probe
// answers the probe again).
//
// The line stays raw (no echo, no line editing, no CR/LF translation, no
// XON/XOFF) for as long as the simulator serves it: made so when the
// terminal is created, so that bytes a host writes before setting the line
// up are taken as they are, and made so again before the simulator answers
// whenever a host has changed those settings. A terminal that echoes would
// send every answer straight back as a host byte, to be answered again
// without end. The speed and the host's read timing (VMIN, VTIME) stay as
// the host set them.
//
// The simulator never waits for the host: answers that do not fit because
// the host reads nothing are lost, as on a real line. Its transcript keeps
// only the last TranscriptLimit bytes that crossed the line (1 Mi by
// default, about 16 MB), so a long run stays bounded.
//
// Linux only.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device_link.h"
#include "instrument_protocol.h"

namespace vpo::sim {

enum class Direction { HostToInstrument, InstrumentToHost };

struct LineByte {
  Direction direction;
  uint8_t value;
  std::chrono::steady_clock::time_point at;
};

class InstrumentSimulator {
 public:
  static constexpr size_t MemorySize = InstrumentProtocol::MemorySize;
  static constexpr uint8_t DefaultAnswerByte = InstrumentProtocol::DefaultAnswerByte;
  static constexpr uint8_t ReadCommand = InstrumentProtocol::ReadCommand;
  // One character at 9600 bit/s with 10 bit times per character.
  static constexpr std::chrono::nanoseconds CharacterTime{1'041'667};
  // Bytes (both directions together) that the transcript keeps by default.
  static constexpr size_t DefaultTranscriptLimit = size_t{1} << 20;

  // Creates the pseudo-terminal. Throws std::system_error when it cannot.
  InstrumentSimulator();
  ~InstrumentSimulator();
  InstrumentSimulator(const InstrumentSimulator&) = delete;
  InstrumentSimulator& operator=(const InstrumentSimulator&) = delete;

  void Start();  // starts serving on a thread of its own
  void Stop();   // stops serving and joins the thread; removes the link
  // True from Start until serving ends: by Stop, or on its own when no new
  // pseudo-terminal could be made after a hang-up.
  bool Serving() const;

  // The device path that the host opens (it changes after a hang-up).
  std::string Path() const;
  // Also offers the device as a symbolic link at `linkPath`, kept pointing at
  // the current device and removed by Stop (or the destructor) if it is
  // still the one the simulator made. What the link may replace:
  // device_link.h. Throws LinkRefused when something else is at `linkPath`,
  // std::system_error when the system fails.
  void SetLinkPath(const std::string& linkPath);
  // The link's path while the simulator holds it; empty when there is none,
  // or when after a hang-up it could no longer be kept (LinkLost() says why).
  std::string LinkPath() const;
  std::string LinkLost() const;
  // Removes the link if it is still the one the simulator made. Safe to call
  // while serving, from any thread: the link is not made again.
  void RemoveLink();

  void SetWord(uint8_t wordAddress, uint16_t value);
  uint16_t Word(uint8_t wordAddress) const;
  void SetMemoryByte(uint16_t byteAddress, uint8_t value);

  // Also ends any unfinished byte read and rearms mute-after-probe.
  void SetMode(Mode mode);
  Mode GetMode() const;
  // Each byte in either direction takes its real time at 9600 bit/s.
  void SetLineTiming(bool on);
  void SetAnswerByte(uint8_t value);

  // Called on the simulator's thread for every byte, in line order.
  void SetLogger(std::function<void(const LineByte&)> logger);
  // Called on the simulator's thread with the new path after a hang-up.
  void SetPathListener(std::function<void(const std::string&)> listener);

  // What crossed the line since the start (or the last ClearTranscript),
  // at most the last TranscriptLimit() bytes of it.
  std::vector<LineByte> Transcript() const;
  std::vector<uint8_t> HostBytes() const;        // host to instrument
  std::vector<uint8_t> InstrumentBytes() const;  // instrument to host
  void ClearTranscript();
  void SetTranscriptLimit(size_t bytes);  // drops the oldest beyond it at once
  size_t TranscriptLimit() const;
  // Waits until the host has sent at least `count` bytes since the start (or
  // the last ClearTranscript), kept or not; false on time-out.
  bool WaitForHostBytes(size_t count, std::chrono::milliseconds timeout) const;
  int Hangups() const;

 private:
  void OpenTerminal();
  void CloseTerminal();
  void UpdateLink();
  void KeepLineRaw();
  void Serve();
  void NoteOpens();
  void HandleHostByte(uint8_t byte, std::chrono::steady_clock::time_point arrived);
  void SendByte(uint8_t value);
  void Record(Direction direction, uint8_t value);
  std::vector<uint8_t> BytesFrom(Direction direction) const;
  void HangUp();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  InstrumentProtocol protocol_;
  bool lineTiming_ = false;
  std::function<void(const LineByte&)> logger_;
  std::function<void(const std::string&)> pathListener_;
  std::deque<LineByte> transcript_;
  size_t transcriptLimit_ = DefaultTranscriptLimit;
  size_t hostBytesSent_ = 0;
  std::string path_;
  int hangups_ = 0;

  mutable std::mutex linkMutex_;  // may be held while taking mutex_, never after it
  std::optional<DeviceLink> link_;
  std::string linkLost_;

  // Owned by the serving thread while it runs.
  int master_ = -1;
  int slave_ = -1;
  int opens_ = -1;  // inotify: opens of the device
  int wake_[2] = {-1, -1};
  std::chrono::steady_clock::time_point rxFree_{};
  std::chrono::steady_clock::time_point txFree_{};
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> serving_{false};
};

}  // namespace vpo::sim
