#include "app/placement.h"

#include <gtest/gtest.h>

namespace vpo::app {
namespace {

using layout::Point;
using layout::Rect;
using layout::Size;

struct PlaceCase {
  const char* name;
  Rect over;
  Size size;
  Rect area;
  Point expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstShowPlaceTest : public testing::TestWithParam<PlaceCase> {};

// Both windows on their first showing: the main window centred on the work
// area (over = area), the diagnostics window centred over the main window;
// either moved back onto the work area as little as it takes.
TEST_P(FirstShowPlaceTest, CentresOverAndKeepsOnTheScreen) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(FirstShowPlace(c.over, c.size, c.area), c.expected);
}

constexpr Rect kScreen{0, 0, 1280, 1024};
// The main window's frame, centred on kScreen.
constexpr Rect kMainFrame{442, 451, 395, 122};
constexpr Size kTestForm{517, 594};

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstShowPlaceTest,
    testing::Values(
        PlaceCase{"MainWindowCentredOnTheScreen", kScreen, {395, 122}, kScreen, {442, 451}},
        PlaceCase{"MainWindowOnAWorkAreaBelowAPanel",
                  {0, 32, 1280, 992},
                  {395, 122},
                  {0, 32, 1280, 992},
                  {442, 467}},
        PlaceCase{"TestFormCentredOverTheMainWindow", kMainFrame, kTestForm, kScreen, {381, 215}},
        PlaceCase{"AnOddDifferenceRoundsTowardsTheOver", {10, 10, 100, 100}, {51, 51}, kScreen, {34, 34}},
        PlaceCase{"MainWindowAtTheTopLeftPullsItDownAndRight", {0, 0, 395, 122}, kTestForm, kScreen, {0, 0}},
        PlaceCase{"MainWindowAtTheBottomRightPullsItUpAndLeft",
                  {885, 902, 395, 122},
                  kTestForm,
                  kScreen,
                  {763, 430}},
        PlaceCase{"OnlyTheEdgeThatLeavesMoves", {0, 451, 395, 122}, kTestForm, kScreen, {0, 215}},
        PlaceCase{"ASecondScreenRightOfTheFirst",
                  {1280 + 442, 451, 395, 122},
                  kTestForm,
                  {1280, 0, 1280, 1024},
                  {1280 + 381, 215}},
        PlaceCase{"TallerThanTheAreaKeepsItsTopOnTheAreas",
                  {0, 0, 800, 600},
                  {300, 700},
                  {0, 0, 800, 600},
                  {250, 0}},
        PlaceCase{"AMainWindowPartlyOffTheScreen", {-200, -50, 395, 122}, kTestForm, kScreen, {0, 0}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vpo::app
