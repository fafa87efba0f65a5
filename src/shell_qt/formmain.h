#pragma once
// The main window FMain (class TFMain) in Qt: the port chooser, the one
// button and the result grid from its Designer form. What the window does
// lives in vpo::app::MainWindow; this class draws it and hands it the
// window's events under the handlers' names.

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "app/hot_keys.h"
#include "app/listing_forwarder.h"
#include "app/main_window.h"
#include "links/line_sink.h"
#include "links/port_chooser.h"

class QCloseEvent;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace Ui {
class TFMain;
}

namespace vpo::shell {

class TFTest;
class HotKeyEventFilter;
class HotKeyFallback;

using vpo::app::kHotKeyAltEnter;
using vpo::app::kHotKeyShowTest;
using LinkOptions = vpo::app::LinkOptions;

class TFMain : public QWidget, public vpo::PortChooser, public vpo::app::MainWindowView {
  Q_OBJECT
 public:
  // Builds the window from its form (hidden), then the links with the HID
  // support library loaded, then runs FormCreate.
  explicit TFMain(QWidget* parent = nullptr, LinkOptions links = {});
  // Hides the window, runs FormDestroy, then frees the controls.
  ~TFMain() override;

  // The diagnostics window that hot key 0 shows (created after FMain).
  void SetTestForm(TFTest* form);
  TFTest* TestForm() const { return FTestForm; }

  // PortChooser: the combo box's edit text (UTF-8) and the index of the
  // chosen list item; -1 while no item is chosen: at start (the initial text
  // "COM1" is not a choice) and after the operator has typed into the field.
  std::string PortText() const override;
  int PortItemIndex() const override;

  // The port list offers the USB serial adapters whose device nodes are in
  // `dir` ("/dev" unless a test says otherwise); the list is brought up to
  // date at once.
  void SetSerialDeviceDirectory(std::string dir);
  // Brings the adapters after "COM1".."COM30" up to date with those present
  // now, leaving the thirty fixed items and the edit field's text alone.
  // Runs each time the list is opened.
  void RefreshPortItems();

  // The cells of StringGridInfo. CellText is a null QString for a cell that
  // has no text at all (every value cell until the first press).
  QString CellText(int col, int row) const;
  void SetCellText(int col, int row, const QString& text);

  // The controls, for tests.
  QTableWidget* StringGridInfo() const;
  QPushButton* ButtonInit() const;
  QComboBox* ComboBoxCOM() const;
  Ui::TFMain* ui() const { return ui_.get(); }

  // The three links behind the button.
  vpo::LinkSet& Links() { return FCore->Links(); }

  // Whether hot key `id` is registered in this copy (false where the
  // platform has none, or another program holds the combination).
  bool HotKeyRegistered(int id) const { return FCore->HotKeyRegistered(id); }
  // Where the system has no global hot keys, the other ways that Ctrl+Alt+R
  // reaches the program (null where the hot keys are registered, and after
  // FormClose).
  HotKeyFallback* HotKeysFallback() const { return FHotKeyFallback.get(); }

  // Handlers.
  void FormCreate() { FCore->FormCreate(); }
  void FormClose(QCloseEvent*) { FCore->FormClose(); }
  void FormDestroy() { FCore->FormDestroy(); }
  void StringGridInfoExit() { FCore->StringGridInfoExit(); }
  void ApplicationEventsMessage(int hotKeyId) { FCore->ApplicationEventsMessage(hotKeyId); }
  void ButtonInitClick() { FCore->ButtonInitClick(); }

  // MainWindowView.
  void SetCellText(int col, int row, const std::string& text) override;
  void SetColumnWidth(int col, int width) override;
  void ClearGridSelection() override;
  void ShowTestForm() override;
  void ShowError(const std::string& caption, const std::string& text) override;
  vpo::platform::HotKeyTarget HotKeyTarget() override;

 protected:
  // Runs FormClose and leaves the event as it came (accepted).
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetUpGrid();
  void SetUpPortChooser();
  void SetUpHotKeyFallback();
  void CentreOnScreen();

  std::unique_ptr<Ui::TFMain> ui_;
  vpo::app::ListingForwarder FListing;  // to the diagnostics window, once it exists
  std::unique_ptr<vpo::app::MainWindow> FCore;
  std::unique_ptr<HotKeyEventFilter> ApplicationEvents;
  std::unique_ptr<HotKeyFallback> FHotKeyFallback;
  TFTest* FTestForm = nullptr;
  int FPortItemIndex = -1;
  std::string FSerialDeviceDir = "/dev";
};

}  // namespace vpo::shell
