#pragma once
// What a front-end gives the application layer: the whole of it, for every
// toolkit. The application layer holds the rules (what the handlers do, where
// a window first shows, what the memo gets, which port items are offered); a
// front-end draws its two windows with its toolkit and implements these
// small interfaces over them:
//
//   FrontEnd        the toolkit: makes the two windows, runs the message loop,
//                   shows an error box (RunProgram drives it)
//   MainForm        the main window FMain as the process's life sees it
//   MainWindowView  the main window as its handlers see it (MainWindow)
//   TestFormView    the diagnostics window FTest, with its memo
//
// Texts are UTF-8; sizes and places are pixels of the 96-DPI layout
// (layout.h) in the window, and of the screen where it says so.

#include <memory>
#include <optional>
#include <string>

#include "app/diagnostics_listing.h"
#include "app/layout.h"
#include "platform/hotkeys/global_hotkeys.h"

namespace vpo::app {

class WindowJournal;

class TestFormView : public MemoView {
 public:
  virtual ~TestFormView() = default;
  virtual bool IsVisible() const = 0;
  // The outer size, the frame included.
  virtual layout::Size FrameSize() const = 0;
  // Makes the window visible. `frameAt`, given for its first showing only:
  // where the frame's top left corner goes on the screen; later showings
  // keep the place and size that the window had when it was hidden.
  virtual void Show(std::optional<layout::Point> frameAt) = 0;
};

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // One cell of the result grid (column 0 labels, column 1 values).
  virtual void SetCellText(int col, int row, const std::string& text) = 0;
  virtual void SetColumnWidth(int col, int width) = 0;
  // No cell selected and no current cell.
  virtual void ClearGridSelection() = 0;
  // An error box owned by the main window.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
  // The window's outer rectangle on the screen, and the work area of the
  // screen that it is on.
  virtual layout::Rect FrameOnScreen() const = 0;
  virtual layout::Rect WorkArea() const = 0;
  // The hot keys of this window system, registered on this window (whose
  // native window is created here if it does not exist yet).
  virtual std::unique_ptr<platform::GlobalHotKeys> CreateHotKeys() = 0;
};

class MainForm {
 public:
  // Hides the window, runs FormDestroy, then frees the controls.
  virtual ~MainForm() = default;
  // The diagnostics window that hot key 0 shows and the listing goes to
  // (created after the main window; null before it is freed).
  virtual void SetTestForm(TestFormView* form) = 0;
  // The journal that every press is recorded in (null: none; set after the
  // window is shown, and back to null before it is freed).
  virtual void SetJournal(WindowJournal* journal) = 0;
  // Shows the window, centred on the screen.
  virtual void Show() = 0;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The main window, hidden, its FormCreate run.
  virtual std::unique_ptr<MainForm> CreateMainForm() = 0;
  // The diagnostics window, hidden. `mainForm` is what CreateMainForm gave.
  virtual std::unique_ptr<TestFormView> CreateTestForm(MainForm& mainForm) = 0;
  // Returns when the main window has been closed.
  virtual void RunMessageLoop() = 0;
  // The error box, captioned `caption`, owned by the main window once that
  // is on the screen.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

}  // namespace vpo::app
