#pragma once
// The main window FMain (class TFMain) in Windows: the port chooser, the one
// button and the result grid. What the window does lives in
// vpo::app::MainWindow; this class draws it and hands it the window's
// events under the handlers' names.
#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "app/front_end.h"
#include "app/main_window.h"
#include "links/port_chooser.h"
#include "shell_win32/application.h"
#include "shell_win32/grid_copy.h"
#include "shell_win32/port_combo.h"
#include "shell_win32/string_grid.h"

namespace vpo::shell_win32 {

// Control ids: none is IDOK or IDCANCEL, which the dialog keys send.
inline constexpr int kStringGridInfoId = 100;
inline constexpr int kButtonInitId = 101;
inline constexpr int kComboBoxCOMId = 102;

class TFMain : public vpo::PortChooser, public vpo::app::MainWindowView, public vpo::app::MainForm {
 public:
  // Builds the window and its controls (hidden), then the links with the HID
  // support library loaded, then runs FormCreate.
  explicit TFMain(Application& app, vpo::app::LinkOptions links = {});
  // Hides the window, runs FormDestroy, then frees the controls.
  ~TFMain() override;
  TFMain(const TFMain&) = delete;
  TFMain& operator=(const TFMain&) = delete;

  HWND Handle() const { return window_; }
  vpo::app::MainWindow& Core() { return *core_; }

  // PortChooser: the combo box's edit text (UTF-8) and the index of the
  // chosen list item; -1 while no item is chosen: at start (the initial text
  // "COM1" is not a choice) and after the operator has typed.
  std::string PortText() const override;
  int PortItemIndex() const override;

  // MainForm.
  void SetTestForm(vpo::app::TestFormView* form) override;
  void SetJournal(vpo::app::WindowJournal* journal) override;
  void Show() override;

  // MainWindowView.
  void SetCellText(int col, int row, const std::string& text) override;
  void SetColumnWidth(int col, int width) override;
  void ClearGridSelection() override;
  void ShowError(const std::string& caption, const std::string& text) override;
  vpo::app::layout::Rect FrameOnScreen() const override;
  vpo::app::layout::Rect WorkArea() const override;
  std::unique_ptr<vpo::platform::GlobalHotKeys> CreateHotKeys() override;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // ApplicationEvents: every message that the loop takes from the queue.
  void ApplicationEventsMessage(const MSG& msg);
  void CreateControls();
  // Fonts, controls, the grid's metrics and the window's size from the
  // layout at `dpi`; the window goes to `frame` when given (a suggested
  // rectangle on the screen), else keeps its place.
  void LayOut(int dpi, const RECT* frame);
  HFONT FitGridFont();
  static void DeleteFonts(HFONT font, HFONT gridFont);
  void RefreshPortItems();

  Application& app_;
  HWND window_ = nullptr;
  int dpi_;                                               // what the window is laid out for
  HFONT font_ = nullptr;                                  // the form font at dpi_
  std::array<int, StringGrid::kColumns> columnWidths_{};  // as the handlers set them, at 96 DPI
  std::unique_ptr<StringGrid> StringGridInfo;
  std::unique_ptr<GridCopy> gridCopy_;  // the grid's copy keys and context menu
  HFONT gridFont_ = nullptr;            // the form font, or a smaller one where that one would not fit
  HWND ButtonInit = nullptr;
  std::unique_ptr<PortCombo> ComboBoxCOM;
  HWND focused_ = nullptr;  // the control that has the focus while the window is active
  std::unique_ptr<vpo::app::MainWindow> core_;
};

}  // namespace vpo::shell_win32
