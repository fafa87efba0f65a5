#include "app/port_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vpo::app {
namespace {

// "COM1" .. "COM30", then `adapters`.
std::vector<std::string> List(std::vector<std::string> adapters) {
  std::vector<std::string> items;
  for (int n = 1; n <= 30; ++n) items.push_back("COM" + std::to_string(n));
  items.insert(items.end(), adapters.begin(), adapters.end());
  return items;
}

TEST(PortItems, TheThirtyComPortsComeFirst) {
  const std::vector<std::string> items = PortItems("/nonexistent/dev");
  EXPECT_EQ(items, List({}));
}

struct UpdateCase {
  const char* name;
  std::vector<std::string> listed;   // adapters shown
  std::vector<std::string> present;  // adapters there now
  int current;
  int chosen;
  int currentAfter;
  int chosenAfter;
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdatedPortListTest : public testing::TestWithParam<UpdateCase> {};

// The list is brought up to date each time it opens; the fixed items keep
// their places, an adapter that is current or chosen stays so wherever it
// moves, and one that is gone leaves nothing chosen.
TEST_P(UpdatedPortListTest, CarriesTheChoiceOver) {
  const UpdateCase& c = GetParam();
  const std::optional<PortListUpdate> update =
      UpdatedPortList(List(c.listed), List(c.present), c.current, c.chosen);
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->items, List(c.present));
  EXPECT_EQ(update->current, c.currentAfter);
  EXPECT_EQ(update->chosen, c.chosenAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatedPortListTest,
    testing::Values(
        UpdateCase{"APluggedInAdapterIsAddedAndNothingIsChosen", {}, {"/dev/ttyUSB0"}, -1, -1, -1, -1},
        UpdateCase{"AFixedItemStaysChosen", {}, {"/dev/ttyUSB0"}, 5, 5, 5, 5},
        UpdateCase{"ACom30StaysChosen", {"/dev/ttyUSB0"}, {}, 29, 29, 29, 29},
        UpdateCase{"AnAdapterStaysChosenWhenOneBeforeItGoes",
                   {"/dev/ttyACM1", "/dev/ttyUSB0"},
                   {"/dev/ttyUSB0"},
                   31,
                   31,
                   30,
                   30},
        UpdateCase{"AnAdapterStaysChosenWhenOneComesBeforeIt",
                   {"/dev/ttyUSB0"},
                   {"/dev/ttyACM0", "/dev/ttyUSB0"},
                   30,
                   30,
                   31,
                   31},
        UpdateCase{"AnAdapterPulledOutWhileChosenLeavesNothingChosen", {"/dev/ttyUSB0"}, {}, 30, 30, -1, -1},
        UpdateCase{"CurrentAndChosenAreCarriedEachOnItsOwn",
                   {"/dev/ttyUSB0", "/dev/ttyUSB1"},
                   {"/dev/ttyUSB1"},
                   31,
                   30,
                   30,
                   -1}),
    [](const testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST(UpdatedPortList, NothingWhenTheListIsUpToDate) {
  EXPECT_FALSE(UpdatedPortList(List({"/dev/ttyUSB0"}), List({"/dev/ttyUSB0"}), 30, 30).has_value());
  // On Windows the adapters are COM ports already: the thirty stay as they are.
  EXPECT_FALSE(UpdatedPortList(List({}), List({}), 3, -1).has_value());
}

}  // namespace
}  // namespace vpo::app
