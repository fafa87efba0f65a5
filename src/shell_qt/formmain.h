#pragma once
// The main window FMain (class TFMain) in Qt: the port chooser, the one
// button and the result grid from its Designer form. What the window does
// lives in vpo::app::MainWindow; this class draws it and hands it the
// window's events under the handlers' names.

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "app/front_end.h"
#include "app/main_window.h"
#include "links/port_chooser.h"

class QCloseEvent;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace Ui {
class TFMain;
}

namespace vpo::shell_qt {

class GridCopy;
class HotKeyEventFilter;
class HotKeyFallback;

class TFMain : public QWidget,
               public vpo::PortChooser,
               public vpo::app::MainWindowView,
               public vpo::app::MainForm {
  Q_OBJECT
 public:
  // Builds the window from its form (hidden, placed centred on the screen),
  // then the links with the HID support library loaded, then runs FormCreate.
  explicit TFMain(vpo::app::LinkOptions links = {});
  // Hides the window, runs FormDestroy, then frees the controls.
  ~TFMain() override;

  // PortChooser: the combo box's edit text (UTF-8) and the index of the
  // chosen list item; -1 while no item is chosen: at start (the initial text
  // "COM1" is not a choice) and after the operator has typed into the field.
  std::string PortText() const override;
  int PortItemIndex() const override;

  // The port list offers the USB serial adapters whose device nodes are in
  // `dir` ("/dev" unless a test says otherwise); the list is brought up to
  // date at once.
  void SetSerialDeviceDirectory(std::string dir);

  // The cells of StringGridInfo. CellText is a null QString for a cell that
  // has no text at all (every value cell until the first press).
  QString CellText(int col, int row) const;

  // The controls, for tests.
  QTableWidget* StringGridInfo() const;
  QPushButton* ButtonInit() const;
  QComboBox* ComboBoxCOM() const;

  // What the window does: its handlers, the links behind the button, the
  // hot keys.
  vpo::app::MainWindow& Core() { return *core_; }
  const vpo::app::MainWindow& Core() const { return *core_; }
  // Where the system has no global hot keys, the other ways that Ctrl+Alt+R
  // reaches the program (null where the hot keys are registered, and after
  // FormClose).
  HotKeyFallback* HotKeysFallback() const { return hotKeyFallback_.get(); }
  // The grid's copy keys and context menu.
  GridCopy* StringGridInfoCopy() const { return gridCopy_; }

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

 protected:
  // Runs FormClose and leaves the event as it came (accepted).
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetUpGrid();
  void SetUpPortChooser();
  void SetUpHotKeyFallback();
  void RefreshPortItems();

  std::unique_ptr<Ui::TFMain> ui_;
  std::unique_ptr<vpo::app::MainWindow> core_;
  std::unique_ptr<HotKeyEventFilter> ApplicationEvents;
  std::unique_ptr<HotKeyFallback> hotKeyFallback_;
  GridCopy* gridCopy_ = nullptr;  // owned by the grid
  int portItemIndex_ = -1;
  std::string serialDeviceDir_ = "/dev";
};

}  // namespace vpo::shell_qt
