#pragma once
// The Win32 front-end (vpo::app::FrontEnd): what the program's windows share
// in Windows (the title, the application window that owns them, the form
// font, the window class of a form), the message loop, and the one place
// where an exception that escapes a handler is shown.
//
// Both windows are owned by a hidden application window, captioned with the
// title, and by neither of each other: each comes forward when clicked, and
// only the main window has a button on the taskbar.
//
// Windows calls the window procedures from inside its own code, which a C++
// exception must never cross: every handler runs through HandleMessage or
// vpo::app::RunHandler, which report what escapes by the program's rule: the
// silent kind is dropped, any other is shown in a message box captioned with
// the title and owned by the main window. The program then goes on.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "app/exceptions.h"
#include "app/front_end.h"

namespace vpo::shell_win32 {

class Application : public vpo::app::FrontEnd {
 public:
  explicit Application(HINSTANCE instance);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  HINSTANCE Instance() const { return instance_; }
  // The application title (UTF-16): the main window's caption and the
  // caption of every message box.
  const std::wstring& Title() const { return title_; }

  // The hidden window that owns both forms, made when it is first asked for.
  HWND OwnerWindow();

  // The form font, "MS Sans Serif", with characters `pixelHeight` high (11
  // at 96 DPI); the caller deletes it.
  HFONT MakeFormFont(int pixelHeight) const;
  // Registers the window class of a form (once): the program icon, the
  // arrow cursor, the button-face background.
  void RegisterFormClass(const wchar_t* className, WNDPROC procedure) const;

  // The main window: the owner of the message boxes.
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  HWND MainWindow() const { return mainWindow_; }

  // What the main window's ApplicationEvents hear: every message that the
  // loop takes from the queue, before it is dispatched. Empty: nothing.
  void SetMessageHook(std::function<void(const MSG&)> hook) { messageHook_ = std::move(hook); }

  // Replaces the message box (tests); an empty presenter puts it back.
  void SetErrorPresenter(vpo::app::ErrorPresenter presenter) { presenter_ = std::move(presenter); }

  // Runs a window's handler for one message (`handler` returns the
  // message's result); when an exception escapes it, it is reported and the
  // message gets the default handling.
  template <class Handler>
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Handler&& handler) noexcept {
    LRESULT result = 0;
    bool handled = false;
    vpo::app::RunHandler(*this, [&] {
      result = std::forward<Handler>(handler)();
      handled = true;
    });
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
  }

  // FrontEnd.
  std::unique_ptr<vpo::app::MainForm> CreateMainForm() override;
  std::unique_ptr<vpo::app::TestFormView> CreateTestForm(vpo::app::MainForm& mainForm) override;
  // Takes message after message from the queue until the main window is
  // closed (PostQuitMessage), with keyboard navigation between controls
  // (Tab, arrows, Enter on the button) as in a dialog.
  void RunMessageLoop() override;
  void ShowError(const std::string& caption, const std::string& text) override;

 private:
  void ShowErrorBox(const std::string& caption, const std::string& text);

  HINSTANCE instance_;
  std::wstring title_;
  HWND owner_ = nullptr;
  HICON largeIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HWND mainWindow_ = nullptr;
  std::function<void(const MSG&)> messageHook_;
  vpo::app::ErrorPresenter presenter_;
};

}  // namespace vpo::shell_win32
