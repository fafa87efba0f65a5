#include "app/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/exceptions.h"
#include "app/journal.h"
#include "app/json_text.h"
#include "app/placement.h"
#include "app/texts.h"
#include "links/fixed_port_chooser.h"
#include "platform/journal_file/journal_file.h"
#include "support/fake_ftdi_device_list.h"

namespace vpo::app {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Hot keys in memory: `taken` ids are held by another program; an event
// whose code is a registered id is that hot key's press.
class FakeHotKeys : public platform::GlobalHotKeys {
 public:
  std::set<int> taken;
  std::set<int> registered;

  bool Available() const override { return true; }
  bool Register(int id, unsigned, unsigned) override {
    if (taken.count(id) != 0) return false;
    return registered.insert(id).second;
  }
  void Unregister(int id) override { registered.erase(id); }
  std::optional<int> Match(const platform::HotKeyEvent& event) const override {
    const int id = static_cast<int>(event.code);
    if (event.kind != platform::HotKeyEvent::Kind::WindowsHotKey || registered.count(id) == 0)
      return std::nullopt;
    return id;
  }
};

// Records what the handlers ask of the window.
struct RecordingView : MainWindowView {
  std::map<std::pair<int, int>, std::string> cells;
  std::map<int, int> widths;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, std::string>> errors;
  layout::Rect frame{442, 451, 395, 122};
  layout::Rect workArea{0, 0, 1280, 1024};
  // Where the window system has no hot keys there are none to give.
  std::unique_ptr<FakeHotKeys> hotKeys;
  FakeHotKeys* givenHotKeys = nullptr;

  void SetCellText(int col, int row, const std::string& text) override {
    cells[{col, row}] = text;
    calls.push_back("cell " + std::to_string(col) + "," + std::to_string(row));
  }
  void SetColumnWidth(int col, int width) override { widths[col] = width; }
  void ClearGridSelection() override { calls.push_back("clear selection"); }
  void ShowError(const std::string& caption, const std::string& text) override {
    errors.emplace_back(caption, text);
  }
  layout::Rect FrameOnScreen() const override { return frame; }
  layout::Rect WorkArea() const override { return workArea; }
  std::unique_ptr<platform::GlobalHotKeys> CreateHotKeys() override {
    givenHotKeys = hotKeys.get();
    return std::move(hotKeys);
  }
};

// The diagnostics window, in memory.
struct RecordingTestForm : TestFormView {
  bool visible = false;
  layout::Size size = layout::kTestFormOuter;
  std::vector<std::optional<layout::Point>> shows;
  std::string memo;

  bool IsVisible() const override { return visible; }
  layout::Size FrameSize() const override { return size; }
  void Show(std::optional<layout::Point> frameAt) override {
    shows.push_back(frameAt);
    visible = true;
  }
  bool MemoEndsInsideALine() const override { return !memo.empty() && memo.back() != '\n'; }
  std::string_view MemoLineBreak() const override { return "\n"; }
  void InsertAtMemoEnd(const std::string& utf8) override { memo += utf8; }
};

// A main window whose FTDI list is in memory, with no HID support library
// and a port that names no device on either system ("COMX").
struct MainWindowFixture : testing::Test {
  RecordingView view;
  RecordingTestForm testForm;
  FixedPortChooser port{"COMX", -1};
  test::FakeFtdiDeviceList* ftdi = nullptr;  // owned by the window
  std::unique_ptr<MainWindow> window;

  void SetUp() override {
    auto list = std::make_unique<test::FakeFtdiDeviceList>();
    ftdi = list.get();
    window = std::make_unique<MainWindow>(view, port,
                                          LinkOptions{std::move(list), "no-such-hid-library-for-tests"});
    window->SetTestForm(&testForm);
  }

  std::vector<std::string> ValueColumn() {
    return {view.cells[{1, 0}], view.cells[{1, 1}], view.cells[{1, 2}]};
  }

  static platform::HotKeyEvent Press(int id) {
    return {platform::HotKeyEvent::Kind::WindowsHotKey, static_cast<unsigned>(id)};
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

TEST_F(MainWindowFixture, HotKeysAreHeldFromFormCreateUntilFormClose) {
  view.hotKeys = std::make_unique<FakeHotKeys>();
  view.hotKeys->taken = {kHotKeyAltEnter};  // another copy of the program holds it
  window->FormCreate();
  FakeHotKeys& keys = *view.givenHotKeys;
  EXPECT_TRUE(window->HotKeysAvailable());
  EXPECT_TRUE(window->HotKeyRegistered(kHotKeyShowTest));
  EXPECT_FALSE(window->HotKeyRegistered(kHotKeyAltEnter));
  EXPECT_EQ(keys.registered, std::set<int>{kHotKeyShowTest});

  window->HotKeyEvent(Press(kHotKeyAltEnter));  // never arrives in this copy
  window->HotKeyEvent({});
  EXPECT_TRUE(testForm.shows.empty());
  window->HotKeyEvent(Press(kHotKeyShowTest));
  EXPECT_EQ(testForm.shows.size(), 1u);

  window->FormClose();
  EXPECT_TRUE(keys.registered.empty());
  EXPECT_FALSE(window->HotKeyRegistered(kHotKeyShowTest));
}

TEST_F(MainWindowFixture, APressWritesTheThreeValueCellsTopToBottom) {
  ftdi->nodes = {test::MakeNode("A1B2", "ZEL-VRT USB")};
  window->FormCreate();
  view.calls.clear();
  window->ButtonInitClick();
  EXPECT_THAT(ValueColumn(), ElementsAre("ЗЕЛ-ВРТ/A1B2", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"));
  EXPECT_THAT(view.calls, ElementsAre("cell 1,0", "cell 1,1", "cell 1,2"));
  EXPECT_EQ(testForm.memo, "0\nA1B2\nZEL-VRT USB\n");
}

TEST_F(MainWindowFixture, TheListingFollowsTypedTextOnALineOfItsOwn) {
  ftdi->nodes = {test::MakeNode("A1B2", "Converter")};
  window->ButtonInitClick();
  testForm.memo += "note";  // the operator types after the listing
  window->ButtonInitClick();
  EXPECT_EQ(testForm.memo, "0\nA1B2\nConverter\nnote\n0\nA1B2\nConverter\n");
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
  RunHandler(view, [&] { window->ButtonInitClick(); });
  EXPECT_THAT(ValueColumn(), ElementsAre("ЗЕЛ-ВРТ/A1B2", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"));
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0].first, ApplicationTitle());
  EXPECT_FALSE(view.errors[0].second.empty());
}

TEST_F(MainWindowFixture, OnlyHotKeyZeroShowsTheDiagnosticsWindow) {
  window->ApplicationEventsMessage(kHotKeyAltEnter);
  window->ApplicationEventsMessage(7);
  EXPECT_THAT(testForm.shows, IsEmpty());
  window->ApplicationEventsMessage(kHotKeyShowTest);
  EXPECT_EQ(testForm.shows.size(), 1u);
}

TEST_F(MainWindowFixture, TheDiagnosticsWindowIsPlacedOnItsFirstShowingOnly) {
  view.frame = {0, 0, 395, 122};  // the main window in the screen's corner
  window->ApplicationEventsMessage(kHotKeyShowTest);
  ASSERT_EQ(testForm.shows.size(), 1u);
  EXPECT_EQ(testForm.shows[0], FirstShowPlace(view.frame, testForm.size, view.workArea));
  EXPECT_EQ(testForm.shows[0], (layout::Point{0, 0}));  // kept on the screen
  // Shown already: nothing at all happens.
  window->ApplicationEventsMessage(kHotKeyShowTest);
  EXPECT_EQ(testForm.shows.size(), 1u);
  // Hidden by the operator, wherever the main window went since: shown
  // again where it was left.
  testForm.visible = false;
  view.frame = {600, 500, 395, 122};
  window->ApplicationEventsMessage(kHotKeyShowTest);
  ASSERT_EQ(testForm.shows.size(), 2u);
  EXPECT_EQ(testForm.shows[1], std::nullopt);
}

TEST_F(MainWindowFixture, WithoutADiagnosticsWindowTheHotKeyAndTheListingDoNothing) {
  window->SetTestForm(nullptr);
  ftdi->nodes = {test::MakeNode("A1B2", "ZEL-VRT USB")};
  window->ApplicationEventsMessage(kHotKeyShowTest);
  window->ButtonInitClick();
  EXPECT_THAT(testForm.shows, IsEmpty());
  EXPECT_EQ(testForm.memo, "");
  EXPECT_THAT(ValueColumn(), ElementsAre("ЗЕЛ-ВРТ/A1B2", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"));
}

TEST_F(MainWindowFixture, LosingTheFocusClearsTheGridSelection) {
  window->StringGridInfoExit();
  EXPECT_THAT(view.calls, ElementsAre("clear selection"));
}

// The window's journal in a folder of the test's own.
struct MainWindowJournal : MainWindowFixture {
  std::filesystem::path folder;

  void SetUp() override {
    MainWindowFixture::SetUp();
    folder = std::filesystem::path(testing::TempDir()) /
             (std::string("journal-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Journaled(const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(Journaled(name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The value of `key` in a JSON Lines record (a string or null).
  static std::string Value(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\": ");
    if (at == std::string::npos) return "<none>";
    const size_t start = at + key.size() + 4;
    if (line.compare(start, 4, "null") == 0) return "null";
    return line.substr(start + 1, line.find('"', start + 1) - start - 1);
  }
};

TEST_F(MainWindowJournal, EveryPressIsRecordedFoundNotFoundOrItsError) {
  WindowJournal journal((folder / "presses.jsonl").string());
  window->SetJournal(&journal);
  ftdi->nodes = {test::MakeNode("FT01", "Converter"), test::MakeNode("A1B2", "ZEL-VRT USB")};
  window->ButtonInitClick();
  ftdi->nodes.clear();
  window->ButtonInitClick();
  port = FixedPortChooser("", -1);  // too short to name a port: the link throws
  RunHandler(view, [&] { window->ButtonInitClick(); });
  port = FixedPortChooser("COMX", -1);
  window->SetJournal(nullptr);
  window->ButtonInitClick();  // without a journal: not recorded

  const std::vector<std::string> lines = Lines("presses.jsonl");
  ASSERT_EQ(lines.size(), 3u) << Journaled("presses.jsonl");
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {lines[0],
       {"found", "ftdi", "1", "ЗЕЛ-ВРТ/A1B2", "A1B2", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"}},
      {lines[1], {"not-found", "null", "COMX", "", "", "", ""}},
      {lines[2], {"error", "null", "null", "", "", "", ""}},
  };
  for (const auto& [line, values] : expected) {
    std::vector<std::string> got;
    for (const char* key : {"outcome", "link", "where", "model", "number", "version", "digitalId"})
      got.push_back(Value(line, key));
    EXPECT_EQ(got, values) << line;
    EXPECT_NE(Value(line, "time"), "<none>");
    EXPECT_EQ(Value(line, "computer"), platform::ComputerName());
  }
  EXPECT_EQ(Value(lines[0], "reason"), "null");
  // Nothing found: what the links could name (the port that is not there).
  EXPECT_NE(lines[1].find("\"reason\": \"COMX: "), std::string::npos) << lines[1];
  // The error's own message, which still goes on to its box; the journal
  // showed none.
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_FALSE(view.errors[0].second.empty());
  EXPECT_NE(lines[2].find("\"reason\": " + JsonString(view.errors[0].second) + "}"), std::string::npos)
      << lines[2];
}

// A failure is shown when it begins, not at every press while it lasts, and
// again when it comes back after a record was made; the grid shows every
// result meanwhile.
TEST_F(MainWindowJournal, AFailingJournalIsShownOncePerFailureAndTheResultsStillShow) {
  const std::filesystem::path gone = folder / "medium";
  WindowJournal journal((gone / "presses.csv").string());
  window->SetJournal(&journal);
  ftdi->nodes = {test::MakeNode("A1B2", "ZEL-VRT USB")};
  window->ButtonInitClick();
  window->ButtonInitClick();
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0].first, ApplicationTitle());
  EXPECT_EQ(view.errors[0].second.rfind(
                "Нажатие не записано в журнал.\n\n" + (gone / "presses.csv").string() + ": ", 0),
            0u)
      << view.errors[0].second;
  EXPECT_THAT(ValueColumn(), ElementsAre("ЗЕЛ-ВРТ/A1B2", "V10.20", "365855C93D425F2EAA3A55EEB4813D26"));

  // The medium is back: the next press is recorded, and nothing is shown.
  std::filesystem::create_directory(gone);
  ftdi->nodes.clear();
  window->ButtonInitClick();
  EXPECT_EQ(view.errors.size(), 1u);
  EXPECT_THAT(ValueColumn(), ElementsAre(" ", " ", " "));
  std::filesystem::remove_all(gone);
  window->ButtonInitClick();
  EXPECT_EQ(view.errors.size(), 2u);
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
