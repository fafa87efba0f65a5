/*
 * Turns each host byte into a reply: HostByte first ends a read left unfinished past the timeout,
 * answers the silent, echo and mute-after-probe modes itself, and hands the other modes to
 * ByteRead, which steps through Idle, AddressHigh, AddressLow and AwaitEcho. SetMode and
 * HostOpened reset the state these checks rely on.
 */
#include "instrument_protocol.h"

namespace vpo::sim {

std::optional<Mode> ParseMode(std::string_view name) {
  for (Mode m : {Mode::Normal, Mode::Silent, Mode::MuteAfterProbe, Mode::Echo, Mode::Noise, Mode::Hangup})
    if (ModeName(m) == name) return m;
  return std::nullopt;
}

std::string_view ModeName(Mode mode) {
  switch (mode) {
    case Mode::Normal:
      return "normal";
    case Mode::Silent:
      return "silent";
    case Mode::MuteAfterProbe:
      return "mute-after-probe";
    case Mode::Echo:
      return "echo";
    case Mode::Noise:
      return "noise";
    case Mode::Hangup:
      return "hangup";
  }
  return "?";
}

InstrumentProtocol::InstrumentProtocol(uint32_t seed) : random_(seed) {
  // 1234 is 0x04D2, so byte 164 holds 0xD2 and byte 165 holds 0x04.
  SetWord(82, 1234);
}

void InstrumentProtocol::SetMode(Mode mode) {
  mode_ = mode;
  state_ = State::Idle;
  probeArmed_ = true;
}

void InstrumentProtocol::HostOpened() {
  probeArmed_ = true;
}

void InstrumentProtocol::SetWord(uint8_t wordAddress, uint16_t value) {
  // The largest word address, 255, reaches byte 511, so no modulo is needed here.
  memory_[2u * wordAddress] = static_cast<uint8_t>(value & 0xFF);
  memory_[2u * wordAddress + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t InstrumentProtocol::Word(uint8_t wordAddress) const {
  return static_cast<uint16_t>(memory_[2u * wordAddress + 1] << 8 | memory_[2u * wordAddress]);
}

void InstrumentProtocol::SetMemoryByte(uint16_t byteAddress, uint8_t value) {
  memory_[byteAddress % MemorySize] = value;
}

uint8_t InstrumentProtocol::Answer() {
  return mode_ == Mode::Noise ? static_cast<uint8_t>(random_()) : answerByte_;
}

Reply InstrumentProtocol::HostByte(uint8_t byte, TimePoint arrived) {
  // The pause is measured before lastHostByte_ moves on; the very first byte has nothing to
  // compare with.
  if (state_ != State::Idle && lastHostByte_ && arrived - *lastHostByte_ > UnfinishedReadTimeout)
    state_ = State::Idle;
  lastHostByte_ = arrived;

  switch (mode_) {
    case Mode::Silent:
      return {};
    case Mode::Echo:
      return {{byte}};
    case Mode::MuteAfterProbe:
      // Only the probe byte disarms; other bytes leave the probe armed.
      if (!probeArmed_ || byte != ProbeByte) return {};
      probeArmed_ = false;
      return {{Answer()}};
    case Mode::Normal:
    case Mode::Noise:
    case Mode::Hangup:
      break;
  }
  return ByteRead(byte);
}

Reply InstrumentProtocol::ByteRead(uint8_t byte) {
  switch (state_) {
    case State::Idle:
      if (byte == ReadCommand) state_ = State::AddressHigh;
      return {{Answer()}};
    case State::AddressHigh:
      if (mode_ == Mode::Hangup) {
        state_ = State::Idle;
        // The high address byte gets no answer; the line is closed instead.
        return {{}, true};
      }
      address_ = static_cast<uint16_t>(byte << 8);
      state_ = State::AddressLow;
      return {{Answer()}};
    case State::AddressLow: {
      // High 0x02 and low 0x05 give 517, which reads memory_[5].
      address_ = static_cast<uint16_t>(address_ | byte);
      state_ = State::AwaitEcho;
      // The answer is drawn before the data, so in noise mode both come from the generator in that
      // order.
      const uint8_t answer = Answer();
      uint8_t data = memory_[address_ % MemorySize];
      if (mode_ == Mode::Noise) data = static_cast<uint8_t>(random_());
      return {{answer, data}};
    }
    case State::AwaitEcho:
      state_ = State::Idle;  // the echo: nothing answers it
      return {};
  }
  return {};
}

}  // namespace vpo::sim
