// vpo-instrument-sim's command line and the instrument it sets up: the word
// table after --word options, in each form the options take.
#include "simulator_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "instrument_simulator.h"

namespace vpo::sim {
namespace {

struct WordsCase {
  std::vector<const char*> args;
  std::map<int, uint16_t> words;  // the words that differ from all zero
};

TEST(SimulatorOptions, TheWordTableAfterWordOptions) {
  const WordsCase cases[] = {
      {{}, {{82, 1234}}},
      {{"--word", "82=7"}, {{82, 7}}},
      {{"--word", "82=0"}, {}},
      // Both forms, decimal and hexadecimal, both ends of each range.
      {{"--word=0=0xFFFF", "--word", "255=65535", "--word", "0x10=0X1234"},
       {{0, 0xFFFF}, {16, 0x1234}, {82, 1234}, {255, 0xFFFF}}},
      // A word given twice holds the last value; its neighbours keep theirs.
      {{"--word", "5=1", "--word", "6=2", "--word", "5=3"}, {{5, 3}, {6, 2}, {82, 1234}}},
      {{"--mode", "silent", "--word", "127=256", "--word", "128=255"}, {{82, 1234}, {127, 256}, {128, 255}}},
  };
  for (const WordsCase& c : cases) {
    std::vector<const char*> argv{"vpo-instrument-sim"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const char* a : c.args) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    SimulatorOptions options;
    ASSERT_EQ(ParseSimulatorOptions(static_cast<int>(argv.size()), argv.data(), options), std::nullopt);
    InstrumentSimulator sim;
    ApplySimulatorOptions(options, sim);
    for (int w = 0; w < 256; ++w) {
      const auto expected = c.words.find(w);
      EXPECT_EQ(sim.Word(static_cast<uint8_t>(w)), expected == c.words.end() ? 0 : expected->second)
          << "word " << w;
    }
  }
}

}  // namespace
}  // namespace vpo::sim
