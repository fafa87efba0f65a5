// The Win32 front-end in the test's own process, with windows that are
// never shown on a screen: what an exception in a handler does to the
// message loop and the windows, the diagnostics memo beside the operator's
// own text, the port box as the serial link reads it.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/texts.h"
#include "links/errors.h"
#include "platform/ftdi/ftdi_device_list.h"
#include "shell_win32/application.h"
#include "shell_win32/formmain.h"
#include "shell_win32/formtest.h"
#include "shell_win32/program.h"
#include "shell_win32/wide_text.h"

namespace vpo::win32 {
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
  const int status = RunProgram(app_, {}, [](TFMain&, TFTest&) { throw vpo::Error("no window"); });
  EXPECT_EQ(status, 0);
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
  const int status = RunProgram(app_, std::move(links), [&](TFMain& main, TFTest&) {
    for (int i = 0; i < 3; ++i) Click(main.Handle());
    gridAfter = Text(GetDlgItem(main.Handle(), kStringGridInfoId));
    PostMessageW(main.Handle(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(status, 0);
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
TEST_F(Win32ShellTest, TheListingFollowsTheOperatorsTextOnANewLineAndLeavesTheSelection) {
  TFTest form(app_, nullptr);
  SetWindowTextW(form.Memo2(), L"note");
  SendMessageW(form.Memo2(), EM_SETSEL, 1, 3);
  const std::string_view cp1251Description = "Sensor \xB1\xB0";  // "Sensor ±°"
  const std::vector<std::string_view> lines = {"0", "FT01", cp1251Description};
  form.AppendLines(lines);
  form.AppendLine("1");
  EXPECT_EQ(Narrow(Text(form.Memo2())), "note\r\n0\r\nFT01\r\nSensor ±°\r\n1\r\n");
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(form.Memo2(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_THAT(std::make_pair(start, end), Pair(1u, 3u));
}

TEST_F(Win32ShellTest, ThePortBoxGivesTheChosenItemOrNoneForTypedText) {
  TFMain main(app_);
  HWND combo = GetDlgItem(main.Handle(), kComboBoxCOMId);
  EXPECT_EQ(main.PortText(), "COM1");
  EXPECT_EQ(main.PortItemIndex(), -1) << "the text at start is no choice";
  SendMessageW(combo, CB_SETCURSEL, 11, 0);
  EXPECT_EQ(main.PortText(), "COM12");
  EXPECT_EQ(main.PortItemIndex(), 11);
  HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
  SendMessageW(edit, WM_CHAR, L'4', 1);
  EXPECT_EQ(main.PortItemIndex(), -1);
}

}  // namespace
}  // namespace vpo::win32
