#include "app/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/texts.h"
#include "links/fixed_port_chooser.h"
#include "support/fake_ftdi_device_list.h"
#include "support/vector_sink.h"

namespace vpo::app {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Records what the handlers ask of the window.
class RecordingView : public MainWindowView {
 public:
  std::map<std::pair<int, int>, std::string> cells;
  std::map<int, int> widths;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, std::string>> errors;

  void SetCellText(int col, int row, const std::string& text) override {
    cells[{col, row}] = text;
    calls.push_back("cell " + std::to_string(col) + "," + std::to_string(row));
  }
  void SetColumnWidth(int col, int width) override { widths[col] = width; }
  void ClearGridSelection() override { calls.push_back("clear selection"); }
  void ShowTestForm() override { calls.push_back("show test form"); }
  void ShowError(const std::string& caption, const std::string& text) override {
    errors.emplace_back(caption, text);
  }
  // No window system here: every hot key fails to register.
  platform::HotKeyTarget HotKeyTarget() override { return {}; }
};

// A main window whose FTDI list is in memory, with no HID support library
// and a port that names no device on either system ("COMX").
struct MainWindowFixture : testing::Test {
  RecordingView view;
  FixedPortChooser port{"COMX", -1};
  test::VectorSink listing;
  test::FakeFtdiDeviceList* ftdi = nullptr;  // owned by the window
  std::unique_ptr<MainWindow> window;

  void SetUp() override {
    auto list = std::make_unique<test::FakeFtdiDeviceList>();
    ftdi = list.get();
    window = std::make_unique<MainWindow>(view, port, listing,
                                          LinkOptions{std::move(list), "no-such-hid-library-for-tests"});
  }

  std::vector<std::string> ValueColumn() {
    return {view.cells[{1, 0}], view.cells[{1, 1}], view.cells[{1, 2}]};
  }
};

TEST_F(MainWindowFixture, FormCreateWritesTheLabelsAndWidthsAndSelectsNothing) {
  window->FormCreate();
  EXPECT_EQ(view.cells[std::make_pair(0, 0)], "Модель прибора");
  EXPECT_EQ(view.cells[std::make_pair(0, 1)], "Номер версии ПО");
  EXPECT_EQ(view.cells[std::make_pair(0, 2)], "Цифровой идентификатор ПО");
  EXPECT_EQ(view.widths, (std::map<int, int>{{0, 160}, {1, 214}}));
  EXPECT_THAT(view.calls, ElementsAre("cell 0,0", "cell 0,1", "cell 0,2", "clear selection"));
  // Value cells are not written: they stay without any text until a press.
  EXPECT_EQ(view.cells.count({1, 0}), 0u);
  // Where no hot key can be registered, the window simply works without,
  // and says so to the front-end, which may offer the keys another way.
  EXPECT_FALSE(window->HotKeysAvailable());
  EXPECT_FALSE(window->HotKeyRegistered(kHotKeyShowTest));
  EXPECT_FALSE(window->HotKeyRegistered(kHotKeyAltEnter));
}

TEST_F(MainWindowFixture, APressWritesTheThreeValueCellsTopToBottom) {
  ftdi->nodes = {test::MakeNode("A1B2", "ZEL-VRT USB")};
  window->FormCreate();
  view.calls.clear();
  window->ButtonInitClick();
  EXPECT_THAT(ValueColumn(), ElementsAre("ЗЕЛ-ВРТ/A1B2", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"));
  EXPECT_THAT(view.calls, ElementsAre("cell 1,0", "cell 1,1", "cell 1,2"));
  EXPECT_THAT(listing.lines, ElementsAre("0", "A1B2", "ZEL-VRT USB"));
}

TEST_F(MainWindowFixture, APressThatFindsNothingWritesThreeBlanksOverAnEarlierResult) {
  ftdi->nodes = {test::MakeNode("A1B2", "ZEL-VRT USB")};
  window->ButtonInitClick();
  ftdi->nodes.clear();
  window->ButtonInitClick();
  EXPECT_THAT(ValueColumn(), ElementsAre(" ", " ", " "));
}

TEST_F(MainWindowFixture, AnExceptionFromALinkLeavesTheCellsAndIsShownWithTheTitle) {
  ftdi->nodes = {test::MakeNode("A1B2", "ZEL-VRT USB")};
  window->ButtonInitClick();
  ftdi->nodes.clear();
  port = FixedPortChooser("", -1);  // too short to name a port: the link throws
  window->RunHandler([&] { window->ButtonInitClick(); });
  EXPECT_THAT(ValueColumn(), ElementsAre("ЗЕЛ-ВРТ/A1B2", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"));
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0].first, ApplicationTitle());
  EXPECT_FALSE(view.errors[0].second.empty());
}

TEST_F(MainWindowFixture, OnlyHotKeyZeroShowsTheDiagnosticsWindow) {
  window->ApplicationEventsMessage(kHotKeyAltEnter);
  window->ApplicationEventsMessage(7);
  EXPECT_THAT(view.calls, IsEmpty());
  window->ApplicationEventsMessage(kHotKeyShowTest);
  EXPECT_THAT(view.calls, ElementsAre("show test form"));
}

TEST_F(MainWindowFixture, LosingTheFocusClearsTheGridSelection) {
  window->StringGridInfoExit();
  EXPECT_THAT(view.calls, ElementsAre("clear selection"));
}

TEST_F(MainWindowFixture, TheHidLibraryIsHeldFromConstructionUntilFormDestroy) {
  // The name given loads nothing, so HID support is off for the whole run;
  // FormDestroy releases nothing twice and the window stays usable.
  EXPECT_FALSE(window->Links().hid().HidAvailable());
  window->FormDestroy();
  window->FormDestroy();
  EXPECT_FALSE(window->Links().hid().FindHidInstrument());
}

}  // namespace
}  // namespace vpo::app
