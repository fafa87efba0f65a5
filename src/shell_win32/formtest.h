#pragma once
// The diagnostics window FTest (class TFTest): "FormTest", a plain memo,
// hidden at start, shown by hot key 0; closing it only hides it. The FTDI
// scan appends its listing to Memo2 through the LineSink interface.
#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "links/line_sink.h"
#include "shell_win32/application.h"

namespace vpo::win32 {

class TFTest : public vpo::LineSink {
 public:
  // Builds the window, hidden, owned by `mainWindow`.
  TFTest(Application& app, HWND mainWindow);
  ~TFTest() override;
  TFTest(const TFTest&) = delete;
  TFTest& operator=(const TFTest&) = delete;

  HWND Handle() const { return window_; }
  HWND Memo2() const { return memo_; }

  // LineSink: Windows-1251 lines, appended after everything Memo2 holds (the
  // lines of earlier scans and whatever the operator typed), each on a line
  // of its own. The operator's caret and selection stay where they are.
  void AppendLine(std::string_view cp1251Line) override;
  void AppendLines(std::span<const std::string_view> cp1251Lines) override;

  // Hot key 0: makes the window visible. When it is visible already,
  // nothing at all happens (no raise, no restore). On its first showing
  // only, it is centred over `mainWindow`; later showings keep the place
  // and size it had when it was hidden.
  void ShowFromHotKey(HWND mainWindow);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  Application& app_;
  HWND window_ = nullptr;
  HWND memo_ = nullptr;
  bool shownBefore_ = false;
};

}  // namespace vpo::win32
