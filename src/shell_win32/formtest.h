#pragma once
// The diagnostics window FTest (class TFTest): "FormTest", a plain memo,
// hidden at start, shown by hot key 0; closing it only hides it. What it
// shows and where it first shows are the application layer's
// (vpo::app::MainWindow, vpo::app::DiagnosticsListing); this class draws it.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/front_end.h"
#include "shell_win32/application.h"

namespace vpo::shell_win32 {

class TFTest : public vpo::app::TestFormView {
 public:
  // Builds the window, hidden, owned by the application window.
  explicit TFTest(Application& app);
  ~TFTest() override;
  TFTest(const TFTest&) = delete;
  TFTest& operator=(const TFTest&) = delete;

  HWND Handle() const { return window_; }
  HWND Memo2() const { return memo_; }

  // TestFormView.
  bool IsVisible() const override;
  vpo::app::layout::Size FrameSize() const override;
  void Show(std::optional<vpo::app::layout::Point> frameAt) override;
  bool MemoEndsInsideALine() const override;
  std::string_view MemoLineBreak() const override { return "\r\n"; }
  void InsertAtMemoEnd(const std::string& utf8) override;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // The memo's font and place from the layout at `dpi`; the window goes to
  // `frame` when given (a suggested rectangle on the screen), else takes the
  // layout's size where it is.
  void LayOut(int dpi, const RECT* frame);

  Application& app_;
  HWND window_ = nullptr;
  HWND memo_ = nullptr;
  HFONT font_ = nullptr;  // the memo's
};

}  // namespace vpo::shell_win32
