/*
 * Builds and runs a second window, a resizable form holding one multiline edit control (the memo)
 * that text is appended to. The constructor makes the window hidden, owned by the application
 * window, then the memo, and LayOut fits font and memo to the window's DPI; LayOut runs again on
 * each WM_DPICHANGED. Procedure finds the form through WindowOwner and runs Handle inside
 * Application::HandleMessage, so an escaping exception is reported and the message gets the
 * default handling. Closing only hides the window; the destructor zeroes GWLP_USERDATA before
 * destroying the window, then deletes the font.
 */
#include "shell_win32/formtest.h"

#include "app/layout.h"
#include "app/texts.h"
#include "links/errors.h"
#include "shell_win32/dpi.h"
#include "shell_win32/wide_text.h"
#include "shell_win32/window_owner.h"

namespace vpo::shell_win32 {

namespace layout = vpo::app::layout;

namespace {

constexpr wchar_t kClassName[] = L"TFTest";
constexpr int kMemoId = 100;

}  // namespace

TFTest::TFTest(Application& app) : app_(app) {
  app_.RegisterFormClass(kClassName, &TFTest::Procedure);
  const std::wstring caption = Widen(vpo::app::TestFormCaption);
  // Owned by the application window, as the main window is: neither stays
  // in front of the other.
  const int dpi = SystemDpi();
  // Sized at the system DPI because WindowDpi needs an existing window; LayOut then resizes it for
  // the window's own DPI and keeps its place.
  window_ =
      CreateWindowExW(0, kClassName, caption.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      Scale(layout::kTestFormOuter.width, dpi), Scale(layout::kTestFormOuter.height, dpi),
                      app_.OwnerWindow(), nullptr, app_.Instance(), this);
  if (window_ == nullptr) throw vpo::Error("Cannot create the window FormTest");
  // Wrapping at its width, a vertical scroll bar, editable, and no length
  // limit: an edit control stops at 30,000 characters unless told otherwise.
  memo_ = CreateWindowExW(
      WS_EX_CLIENTEDGE, L"EDIT", L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0,
      0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMemoId)), app_.Instance(), nullptr);
  if (memo_ == nullptr) throw vpo::Error("Cannot create the memo of FormTest");
  SendMessageW(memo_, EM_SETLIMITTEXT, 0, 0);
  LayOut(WindowDpi(window_), nullptr);
}

TFTest::~TFTest() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

// The new font is sent to the memo before the old one is deleted, so the memo never holds a
// deleted font; on the first call there is no old font. Example: at 120 DPI, Scale turns the
// 11-pixel font into MulDiv(11, 120, 96) = 14.
void TFTest::LayOut(int dpi, const RECT* frame) {
  const HFONT old = font_;
  font_ = app_.MakeFormFont(Scale(layout::kFontPixelHeight, dpi));
  const layout::Rect& memo = layout::kMemo2;
  SetWindowPos(memo_, nullptr, Scale(memo.left, dpi), Scale(memo.top, dpi), Scale(memo.width, dpi),
               Scale(memo.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(memo_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  // With a rectangle from WM_DPICHANGED the window takes it whole. Without one, the outer size is
  // the layout's outer size scaled, not a client size passed through FrameSize.
  if (frame != nullptr) {
    SetWindowPos(window_, nullptr, frame->left, frame->top, frame->right - frame->left,
                 frame->bottom - frame->top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(window_, nullptr, 0, 0, Scale(layout::kTestFormOuter.width, dpi),
                 Scale(layout::kTestFormOuter.height, dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (old != nullptr) DeleteObject(old);
}

bool TFTest::IsVisible() const {
  return IsWindowVisible(window_) != FALSE;
}

layout::Size TFTest::FrameSize() const {
  RECT frame{};
  GetWindowRect(window_, &frame);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void TFTest::Show(std::optional<layout::Point> frameAt) {
  if (frameAt) {
    SetWindowPos(window_, nullptr, frameAt->x, frameAt->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window_, SW_SHOW);
}

// An empty memo counts as not ending inside a line. Otherwise the last line is line count minus
// one, EM_LINEINDEX gives its first character, and EM_LINELENGTH gives that line's length; any
// length above zero means the text does not end right after a line break.
bool TFTest::MemoEndsInsideALine() const {
  if (GetWindowTextLengthW(memo_) == 0) return false;
  const auto lastLine = static_cast<WPARAM>(SendMessageW(memo_, EM_GETLINECOUNT, 0, 0) - 1);
  const auto lastLineStart = static_cast<WPARAM>(SendMessageW(memo_, EM_LINEINDEX, lastLine, 0));
  return SendMessageW(memo_, EM_LINELENGTH, lastLineStart, 0) > 0;
}

void TFTest::InsertAtMemoEnd(const std::string& utf8) {
  const std::wstring text = Widen(utf8);
  const int length = GetWindowTextLengthW(memo_);
  // Inserted through the selection, which is put back afterwards; the view
  // follows the end only when it was there.
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(memo_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  SCROLLINFO scroll{};
  scroll.cbSize = sizeof scroll;
  scroll.fMask = SIF_ALL;
  GetScrollInfo(memo_, SB_VERT, &scroll);
  // The view is at the end when the last visible position passes the range's maximum: nMax 99,
  // nPage 20 and nPos 80 give 100 > 99.
  const bool atEnd = scroll.nPos + static_cast<int>(scroll.nPage) > scroll.nMax;
  const auto firstVisible = static_cast<int>(SendMessageW(memo_, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Redraw stays off so that the insertion and any scroll correction appear as one change; it is
  // turned back on and the memo repainted at the end.
  SendMessageW(memo_, WM_SETREDRAW, FALSE, 0);
  // The caret goes to the end, so EM_REPLACESEL appends instead of replacing the operator's
  // selection; FALSE keeps the insertion out of undo.
  SendMessageW(memo_, EM_SETSEL, static_cast<WPARAM>(length), length);
  SendMessageW(memo_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(memo_, EM_SETSEL, start, static_cast<LPARAM>(end));
  const auto nowFirst = static_cast<int>(SendMessageW(memo_, EM_GETFIRSTVISIBLELINE, 0, 0));
  if (atEnd) {
    SendMessageW(memo_, WM_VSCROLL, SB_BOTTOM, 0);
  } else if (nowFirst != firstVisible) {
    SendMessageW(memo_, EM_LINESCROLL, 0, firstVisible - nowFirst);
  }
  SendMessageW(memo_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(memo_, nullptr, TRUE);
}

LRESULT CALLBACK TFTest::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TFTest* form = WindowOwner(window, message, lParam, &TFTest::window_);
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->app_.HandleMessage(window, message, wParam, lParam,
                                  [&] { return form->Handle(message, wParam, lParam); });
}

LRESULT TFTest::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      ShowWindow(window_, SW_HIDE);  // closing only hides it
      return 0;
    // The focus passes on to the memo whenever the form gets it.
    case WM_SETFOCUS:
      SetFocus(memo_);
      return 0;
    case WM_DPICHANGED:
      // On a monitor of another DPI: the memo's font and size from the
      // layout again, the window where the system puts it (its own size,
      // which the operator may have changed, scaled).
      LayOut(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

}  // namespace vpo::shell_win32
