// The Win32 front-end in the test's own process, with windows that are
// never shown on a screen: what an exception in a handler does to the
// message loop and the windows, the diagnostics memo beside the operator's
// own text, where the diagnostics window first shows, the port box as the
// serial link reads it.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/diagnostics_listing.h"
#include "app/layout.h"
#include "app/placement.h"
#include "app/program.h"
#include "app/texts.h"
#include "identification/identification.h"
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

// A device's Windows-1251 description, Cyrillic and signs, goes into the
// memo as its letters, in a font that has them.
TEST_F(Win32ShellTest, TheMemoInsertsTheTextItIsGivenAndLeavesTheSelection) {
  TFTest form(app_);
  EXPECT_FALSE(form.MemoEndsInsideALine());
  EXPECT_EQ(form.MemoLineBreak(), "\r\n");
  SetWindowTextW(form.Memo2(), L"note");
  EXPECT_TRUE(form.MemoEndsInsideALine());
  SendMessageW(form.Memo2(), EM_SETSEL, 1, 3);
  // As a press lists its devices: through the application layer's listing.
  vpo::app::DiagnosticsListing listing;
  listing.SetMemo(&form);
  const std::string_view cp1251Description = "\xC4\xE0\xF2\xF7\xE8\xEA \xB1\xB0 \xB8\xA8";  // "Датчик ±° ёЁ"
  const std::vector<std::string_view> lines = {"0", "FT01", cp1251Description};
  listing.AppendLines(lines);
  EXPECT_FALSE(form.MemoEndsInsideALine());
  listing.AppendLine("1");
  EXPECT_EQ(Narrow(Text(form.Memo2())), "note\r\n0\r\nFT01\r\nДатчик ±° ёЁ\r\n1\r\n");
  // Drawn as letters: the memo's font has a glyph for each of them, and the
  // line takes room.
  const std::wstring cyrillic = L"Датчик ёЁ";
  HDC dc = GetDC(form.Memo2());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(form.Memo2(), WM_GETFONT, 0, 0)));
  std::vector<WORD> glyphs(cyrillic.size());
  GetGlyphIndicesW(dc, cyrillic.c_str(), static_cast<int>(cyrillic.size()), glyphs.data(),
                   GGI_MARK_NONEXISTING_GLYPHS);
  SIZE extent{};
  GetTextExtentPoint32W(dc, cyrillic.c_str(), static_cast<int>(cyrillic.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(form.Memo2(), dc);
  EXPECT_THAT(glyphs, ::testing::Each(::testing::Ne(0xFFFF)));
  EXPECT_GT(extent.cx, static_cast<LONG>(cyrillic.size()));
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
  TFTest form(app_);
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

namespace layout = vpo::app::layout;

// A length, or a rectangle, of the 96-DPI layout at `dpi`.
int AtDpi(int designPixels, int dpi) {
  return MulDiv(designPixels, dpi, layout::kDesignDpi);
}
RECT AtDpi(const layout::Rect& r, int dpi) {
  const int left = AtDpi(r.left, dpi);
  const int top = AtDpi(r.top, dpi);
  return RECT{left, top, left + AtDpi(r.width, dpi), top + AtDpi(r.height, dpi)};
}

RECT ChildRect(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A rectangle as something that compares and prints.
std::array<LONG, 4> Corners(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

HFONT FontOf(HWND control) {
  return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

// The character height of a control's font, in pixels.
int FontHeight(HWND control) {
  LOGFONTW font{};
  GetObjectW(FontOf(control), sizeof font, &font);
  return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
}

// The size of `text` in a control's font, and the height of a line.
SIZE TextSize(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, FontOf(control));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return extent;
}

// Both windows shown, then moved to monitors of 120, 144 and 192 DPI and
// back to 96, as Windows does it: it asks the fixed main window for its size
// there, suggests a rectangle, and sends WM_DPICHANGED. Each time fonts,
// controls, grid and memo follow the layout at the new DPI, nothing is cut
// off, and the windows take the rectangles suggested. (Wine draws every
// frame at the system's DPI, whatever the monitor: the rectangle suggested
// here has the main window's frame as Wine draws it.) (Wine draws every
// window's frame at the system's DPI whatever the monitor: the main window's
// rectangle here has the frame that Wine draws.)
TEST_F(Win32ShellTest, ADpiChangeLaysBothShownWindowsOutAgainFromTheLayout) {
  TFMain main(app_);
  TFTest form(app_);
  main.SetTestForm(&form);
  main.Show();
  main.Core().ApplicationEventsMessage(vpo::app::kHotKeyShowTest);
  ASSERT_TRUE(form.IsVisible());
  // The widest texts that the grid shows.
  const std::array<std::string, 3> values =
      vpo::app::ValueCells({vpo::FoundBy::Serial, std::string(vpo::ModelPrefix) + "65535",
                            std::string(vpo::FirmwareVersionText), std::string(vpo::FirmwareDigitalId)});
  for (int row = 0; row < 3; ++row)
    main.SetCellText(layout::kValueColumn, row, values[static_cast<size_t>(row)]);
  HWND window = main.Handle();
  HWND grid = GetDlgItem(window, kStringGridInfoId);
  HWND button = GetDlgItem(window, kButtonInitId);
  HWND combo = GetDlgItem(window, kComboBoxCOMId);
  HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);

  for (const int dpi : {120, 144, 192, 96}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    const int clientWidth = AtDpi(layout::kMainClient.width, dpi);
    const int clientHeight = AtDpi(layout::kMainClient.height, dpi);
    SIZE size{};
    ASSERT_TRUE(
        SendMessageW(window, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(dpi), reinterpret_cast<LPARAM>(&size)));
    EXPECT_GT(size.cx, clientWidth) << "the client area and a frame";
    EXPECT_GT(size.cy, clientHeight) << "the client area and a frame";
    RECT now{};
    GetWindowRect(window, &now);
    RECT client{};
    GetClientRect(window, &client);
    const int frameWidth = (now.right - now.left) - client.right;
    const int frameHeight = (now.bottom - now.top) - client.bottom;
    const RECT suggested{now.left + 7, now.top + 5, now.left + 7 + clientWidth + frameWidth,
                         now.top + 5 + clientHeight + frameHeight};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    // FormTest keeps its own size, which the operator may have changed: the
    // system suggests it scaled, here a rectangle that fits Xvfb's screen.
    const RECT formSuggested{20 + dpi, 30, 20 + dpi + 300 + dpi, 30 + 400 + dpi};
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&formSuggested));

    RECT placed{};
    GetWindowRect(window, &placed);
    EXPECT_EQ(Corners(placed), Corners(suggested));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, clientWidth);
    EXPECT_EQ(client.bottom, clientHeight);
    EXPECT_EQ(Corners(ChildRect(window, grid)), Corners(AtDpi(layout::kStringGridInfo, dpi)));
    EXPECT_EQ(Corners(ChildRect(window, button)), Corners(AtDpi(layout::kButtonInit, dpi)));
    EXPECT_EQ(Corners(ChildRect(window, combo)), Corners(AtDpi(layout::kComboBoxCOM, dpi)));
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), AtDpi(layout::kPortItemHeight, dpi));

    const int fontHeight = AtDpi(layout::kFontPixelHeight, dpi);
    EXPECT_EQ(FontHeight(button), fontHeight);
    EXPECT_EQ(FontHeight(combo), fontHeight);
    EXPECT_EQ(FontHeight(form.Memo2()), fontHeight);
    // The grid's font may be a pixel or two smaller, never below 11 pixels.
    EXPECT_LE(FontHeight(grid), fontHeight);
    EXPECT_GE(FontHeight(grid), layout::kFontPixelHeight);
    EXPECT_EQ(SendMessageW(grid, kGridGetClippedCells, 0, 0), 0) << "a cell shows less than its text";
    const SIZE caption = TextSize(button, Widen(vpo::app::ButtonCaption));
    EXPECT_LT(caption.cx, AtDpi(layout::kButtonInit.width, dpi));
    EXPECT_LT(caption.cy, AtDpi(layout::kButtonInit.height, dpi));
    // The port text: a whole line in the middle of the box. An edit field
    // draws its line at its top: the field is that line, no higher.
    const RECT text = ChildRect(combo, edit);
    RECT field{};
    GetClientRect(combo, &field);
    const int line = TextSize(edit, L"COM1").cy;
    EXPECT_GE(text.bottom - text.top, line);
    EXPECT_LE(text.bottom - text.top, line + 1);
    EXPECT_LE(std::abs((text.top - field.top) - (field.bottom - text.bottom)), 1)
        << "the port text at " << ::testing::PrintToString(Corners(text)) << " in "
        << ::testing::PrintToString(Corners(field));

    RECT formPlaced{};
    GetWindowRect(form.Handle(), &formPlaced);
    EXPECT_EQ(Corners(formPlaced), Corners(formSuggested));
    EXPECT_EQ(Corners(ChildRect(form.Handle(), form.Memo2())), Corners(AtDpi(layout::kMemo2, dpi)));
  }
  main.SetTestForm(nullptr);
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
