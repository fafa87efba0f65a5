#pragma once
// What the program's windows share in Windows: the title, the scale of the
// screen, the form font, the message loop and the one place where an
// exception that escapes a handler is shown.
//
// Windows calls the window procedures from inside its own code, which a C++
// exception must never cross: every handler runs through RunHandler, which
// reports what escapes by the program's rule (vpo::app::ReportCurrentException):
// the silent kind is dropped, any other is shown in a message box captioned
// with the title and owned by the main window. The program then goes on.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

namespace vpo::win32 {

class Application {
 public:
  // Shows one error: caption, text (UTF-8). The default opens the message box.
  using ErrorPresenter = std::function<void(const std::string& caption, const std::string& text)>;

  explicit Application(HINSTANCE instance);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  HINSTANCE Instance() const { return instance_; }
  // The application title (UTF-16): the main window's caption and the
  // caption of every message box.
  const std::wstring& Title() const { return title_; }

  // Pixels per inch of the screen, and a length of the 96-DPI layout scaled
  // to it.
  int Dpi() const { return dpi_; }
  int Scale(int designPixels) const { return MulDiv(designPixels, dpi_, 96); }
  // The form font: "MS Sans Serif", 11-pixel characters at 96 DPI.
  HFONT FormFont() const { return font_; }
  // The same face with characters `pixelHeight` high; the caller deletes it.
  HFONT MakeFormFont(int pixelHeight) const;
  // Registers the window class of a form (once): the program icon, the
  // arrow cursor, the button-face background.
  void RegisterFormClass(const wchar_t* className, WNDPROC procedure) const;
  // The program icon (MAINICON) at the system's large and small icon sizes.
  HICON LargeIcon() const { return largeIcon_; }
  HICON SmallIcon() const { return smallIcon_; }

  // The main window: the owner of the message boxes, and the window whose
  // closing ends the message loop.
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  HWND MainWindow() const { return mainWindow_; }

  // Takes message after message from the queue until the loop is told to
  // end (PostQuitMessage), offers each to `onMessage` and dispatches it;
  // keyboard navigation between controls (Tab, arrows, Enter on the
  // button) as in a dialog.
  void RunMessageLoop(const std::function<void(const MSG&)>& onMessage);

  void ShowError(const std::string& caption, const std::string& text);
  void SetErrorPresenter(ErrorPresenter presenter) { presenter_ = std::move(presenter); }

  // Reports the exception being handled (call from inside a catch block).
  void ReportCurrentException() noexcept;

  template <class Handler>
  void RunHandler(Handler&& handler) noexcept {
    try {
      std::forward<Handler>(handler)();
    } catch (...) {
      ReportCurrentException();
    }
  }

  // Runs a window's handler for one message (`handler` returns the
  // message's result); when an exception escapes it, it is reported and the
  // message gets the default handling.
  template <class Handler>
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Handler&& handler) noexcept {
    LRESULT result = 0;
    bool handled = false;
    RunHandler([&] {
      result = std::forward<Handler>(handler)();
      handled = true;
    });
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
  }

 private:
  void ShowErrorBox(const std::string& caption, const std::string& text);

  HINSTANCE instance_;
  std::wstring title_;
  int dpi_ = 96;
  HFONT font_ = nullptr;
  HICON largeIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HWND mainWindow_ = nullptr;
  ErrorPresenter presenter_;
};

}  // namespace vpo::win32
