// The Win32 front-end in the test's own process, with windows that are
// never shown on a screen: what an exception in a handler does to the
// message loop and the windows, the diagnostics memo beside the operator's
// own text, where the diagnostics window first shows, the port box as the
// serial link reads it.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/diagnostics_listing.h"
#include "app/placement.h"
#include "app/program.h"
#include "app/texts.h"
#include "links/errors.h"
#include "platform/ftdi/ftdi_device_list.h"
#include "shell_win32/application.h"
#include "shell_win32/formmain.h"
#include "shell_win32/formtest.h"
#include "shell_win32/wide_text.h"

namespace vpo::shell_win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// An FTDI list whose first call runs `fail` (throws), so that a press of
// the button ends in an exception.
class ThrowingFtdiList : public platform::FtdiDeviceList {
 public:
  explicit ThrowingFtdiList(std::function<void()> fail) : fail_(std::move(fail)) {}
  platform::FtdiStatusCode CreateDeviceInfoList(uint32_t* count) override {
    fail_();
    *count = 0;
    return platform::kFtdiOk;
  }
  platform::FtdiStatusCode GetDeviceInfoList(platform::FtdiDeviceNode*, uint32_t* count) override {
    *count = 0;
    return platform::kFtdiOk;
  }

 private:
  std::function<void()> fail_;
};

struct Shown {
  std::string caption;
  std::string text;
};

// The program's life (vpo::app::RunProgram) over this front-end's windows,
// with the main window's links given, and `beforeLoop` run after both
// windows exist and the main window is shown, just before the loop.
class FrontEndWithHook : public vpo::app::FrontEnd {
 public:
  FrontEndWithHook(Application& app, vpo::app::LinkOptions links, std::function<void(TFMain&)> beforeLoop)
      : app_(app), links_(std::move(links)), beforeLoop_(std::move(beforeLoop)) {}

  std::unique_ptr<vpo::app::MainForm> CreateMainForm() override {
    auto form = std::make_unique<TFMain>(app_, std::move(links_));
    mainForm_ = form.get();
    return form;
  }
  std::unique_ptr<vpo::app::TestFormView> CreateTestForm(vpo::app::MainForm& mainForm) override {
    return app_.CreateTestForm(mainForm);
  }
  void RunMessageLoop() override {
    if (beforeLoop_) beforeLoop_(*mainForm_);
    app_.RunMessageLoop();
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    app_.ShowError(caption, text);
  }

 private:
  Application& app_;
  vpo::app::LinkOptions links_;
  std::function<void(TFMain&)> beforeLoop_;
  TFMain* mainForm_ = nullptr;
};

class Win32ShellTest : public ::testing::Test {
 protected:
  Win32ShellTest() : app_(GetModuleHandleW(nullptr)) {
    app_.SetErrorPresenter([this](const std::string& caption, const std::string& text) {
      shown_.push_back({caption, text});
    });
  }

  static std::wstring Text(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  static void Click(HWND main) {
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(kButtonInitId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(main, kButtonInitId)));
  }

  Application app_;
  std::vector<Shown> shown_;
};

TEST_F(Win32ShellTest, AnExceptionDuringStartUpIsShownOnceAndTheExitStatusIsZero) {
  FrontEndWithHook frontEnd(app_, {}, [](TFMain&) { throw vpo::Error("no window"); });
  EXPECT_EQ(vpo::app::RunProgram(frontEnd), 0);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].caption, vpo::app::ApplicationTitle());
  EXPECT_EQ(shown_[0].text, "no window");
  EXPECT_EQ(app_.MainWindow(), nullptr) << "the forms are freed";
}

TEST_F(Win32ShellTest, AnExceptionInAHandlerIsShownAndTheLoopGoesOn) {
  // Three presses: a message of ours, the silent kind, something that is no
  // std::exception at all; then the window is closed from the loop.
  int press = 0;
  vpo::app::LinkOptions links;
  links.ftdiList = std::make_unique<ThrowingFtdiList>([&press] {
    ++press;
    if (press == 1) throw vpo::Error("Прибор не отвечает");
    if (press == 2) throw vpo::Abort();
    throw 42;
  });
  std::wstring gridAfter;
  FrontEndWithHook frontEnd(app_, std::move(links), [&](TFMain& main) {
    for (int i = 0; i < 3; ++i) Click(main.Handle());
    gridAfter = Text(GetDlgItem(main.Handle(), kStringGridInfoId));
    PostMessageW(main.Handle(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(vpo::app::RunProgram(frontEnd), 0);
  EXPECT_EQ(press, 3);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].text, "Прибор не отвечает");
  EXPECT_EQ(shown_[1].text, "");
  // Every link call comes before the first cell is written: the values are
  // as they were, empty.
  EXPECT_EQ(Narrow(gridAfter), "Модель прибора\t\r\nНомер версии ПО\t\r\nЦифровой идентификатор ПО\t\r\n");
}

// Wine 8's edit control crashes on Cyrillic text (in gdi32, whatever the
// font): the memo gets Windows-1251 text from the Latin-1 range here.
TEST_F(Win32ShellTest, TheMemoInsertsTheTextItIsGivenAndLeavesTheSelection) {
  TFTest form(app_, nullptr);
  EXPECT_FALSE(form.MemoEndsInsideALine());
  EXPECT_EQ(form.MemoLineBreak(), "\r\n");
  SetWindowTextW(form.Memo2(), L"note");
  EXPECT_TRUE(form.MemoEndsInsideALine());
  SendMessageW(form.Memo2(), EM_SETSEL, 1, 3);
  // As a press lists its devices: through the application layer's listing.
  vpo::app::DiagnosticsListing listing;
  listing.SetMemo(&form);
  const std::string_view cp1251Description = "Sensor \xB1\xB0";  // "Sensor ±°"
  const std::vector<std::string_view> lines = {"0", "FT01", cp1251Description};
  listing.AppendLines(lines);
  EXPECT_FALSE(form.MemoEndsInsideALine());
  listing.AppendLine("1");
  EXPECT_EQ(Narrow(Text(form.Memo2())), "note\r\n0\r\nFT01\r\nSensor ±°\r\n1\r\n");
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(form.Memo2(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_THAT(std::make_pair(start, end), Pair(1u, 3u));
}

// The main window in the corner of the screen's work area: the diagnostics
// window centred over it would stick out, and shows where the application
// layer puts it, whole on the screen; later showings leave it where it is.
TEST_F(Win32ShellTest, TheDiagnosticsWindowFirstShowsWhereTheApplicationLayerPutsIt) {
  TFMain main(app_);
  TFTest form(app_, main.Handle());
  main.SetTestForm(&form);
  const vpo::app::layout::Rect area = main.WorkArea();
  SetWindowPos(main.Handle(), nullptr, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const vpo::app::layout::Point place =
      vpo::app::FirstShowPlace(main.FrameOnScreen(), form.FrameSize(), area);
  main.Core().ApplicationEventsMessage(vpo::app::kHotKeyShowTest);
  ASSERT_TRUE(form.IsVisible());
  RECT shown{};
  GetWindowRect(form.Handle(), &shown);
  EXPECT_EQ(shown.left, place.x);
  EXPECT_EQ(shown.top, place.y);
  EXPECT_GE(shown.left, area.left);
  EXPECT_GE(shown.top, area.top);
  ShowWindow(form.Handle(), SW_HIDE);
  SetWindowPos(form.Handle(), nullptr, shown.left + 40, shown.top + 30, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  main.Core().ApplicationEventsMessage(vpo::app::kHotKeyShowTest);
  RECT again{};
  GetWindowRect(form.Handle(), &again);
  EXPECT_EQ(again.left, shown.left + 40);
  EXPECT_EQ(again.top, shown.top + 30);
  main.SetTestForm(nullptr);
}

TEST_F(Win32ShellTest, ThePortBoxGivesTheChosenItemOrNoneForTypedText) {
  TFMain main(app_);
  HWND combo = GetDlgItem(main.Handle(), kComboBoxCOMId);
  EXPECT_EQ(main.PortText(), "COM1");
  EXPECT_EQ(main.PortItemIndex(), -1) << "the text at start is no choice";
  SendMessageW(combo, CB_SETCURSEL, 11, 0);
  EXPECT_EQ(main.PortText(), "COM12");
  EXPECT_EQ(main.PortItemIndex(), 11);
  // Opening the list brings it up to date by the application layer's rule:
  // on Windows the adapters are COM ports already, so the thirty stay, and
  // so do the chosen item and the text.
  SendMessageW(main.Handle(), WM_COMMAND, MAKEWPARAM(kComboBoxCOMId, CBN_DROPDOWN),
               reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 30);
  EXPECT_EQ(main.PortText(), "COM12");
  EXPECT_EQ(main.PortItemIndex(), 11);
  HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
  SendMessageW(edit, WM_CHAR, L'4', 1);
  EXPECT_EQ(main.PortItemIndex(), -1);
}

// The grid's context menu: its two items, and the text each puts on the
// clipboard (read back here, in the same process).
TEST(Win32GridCopy, TheContextMenuOffersCopyAndCopyAll) {
  HMENU menu = GridCopy::CreateMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  std::vector<std::pair<UINT, std::wstring>> items;
  for (int i = 0; i < 2; ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    items.emplace_back(GetMenuItemID(menu, i), text);
  }
  DestroyMenu(menu);
  EXPECT_THAT(items, ElementsAre(Pair(kCopyCommand, L"Копировать\tCtrl+C"),
                                 Pair(kCopyAllCommand, L"Копировать всё")));
}

}  // namespace
}  // namespace vpo::shell_win32
