#pragma once
// The command line of vpo-instrument-sim, and the instrument it describes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "instrument_protocol.h"

namespace vpo::sim {

class InstrumentSimulator;

struct SimulatorOptions {
  bool help = false;
  bool version = false;
  bool lineTiming = false;
  bool log = false;
  std::vector<std::pair<uint8_t, uint16_t>> words;  // in the order given
  std::optional<Mode> mode;
  std::optional<uint8_t> answer;
  std::string link;
};

// Reads argv[1] .. argv[argc - 1] into `options`; the reason when they are
// wrong. Each option with a value takes it as "--option=value" or as the
// next argument.
std::optional<std::string> ParseSimulatorOptions(int argc, const char* const* argv,
                                                 SimulatorOptions& options);

// Sets up the instrument as the options say: its words (a word given twice
// holds the last value), mode, answer byte and line timing. The link is the
// caller's to make.
void ApplySimulatorOptions(const SimulatorOptions& options, InstrumentSimulator& sim);

}  // namespace vpo::sim
