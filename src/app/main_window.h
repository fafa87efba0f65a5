#pragma once
// The main window without its drawing: what its handlers do, in the order
// the window's life calls them, for every front-end. A front-end builds its
// window and controls, implements MainWindowView over them, owns one
// MainWindow and forwards its events to the handlers of the same names:
//
//   construction        MainWindow(...)      the links; the HID library loaded
//   window created      FormCreate()         labels, column widths, hot keys
//   native message      NativeEvent(...)     a hot key press, if it is one
//   button clicked      ButtonInitClick()    the identification
//   grid loses focus    StringGridInfoExit() selection cleared
//   window closing      FormClose()          hot keys released
//   destruction begins  FormDestroy()        the HID library released
//
// Exceptions leave the handlers; the front-end shows them through
// RunHandler (or its toolkit's equivalent) and goes on.

#include <memory>
#include <string>
#include <string_view>

#include "app/exceptions.h"
#include "app/hot_keys.h"
#include "identification/link_set.h"
#include "links/line_sink.h"
#include "links/port_chooser.h"
#include "platform/ftdi/ftdi_device_list.h"
#include "platform/hotkeys/global_hotkeys.h"

namespace vpo::app {

// What the handlers ask of the front-end's window.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // One cell of the result grid (column 0 labels, column 1 values), UTF-8.
  virtual void SetCellText(int col, int row, const std::string& text) = 0;
  virtual void SetColumnWidth(int col, int width) = 0;
  // No cell selected and no current cell.
  virtual void ClearGridSelection() = 0;
  // Makes the diagnostics window visible. When it is visible already,
  // nothing happens: it is neither restored nor raised.
  virtual void ShowTestForm() = 0;
  // Shows an error in a message box owned by the main window.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
  // Where the hot keys are registered; the native window is created here
  // if it does not exist yet. A null target: no hot keys here.
  virtual platform::HotKeyTarget HotKeyTarget() = 0;
};

// What the links of a main window talk to. Empty: this machine's FTDI
// device list and the platform's HID support library; tests put in their own.
struct LinkOptions {
  std::unique_ptr<platform::FtdiDeviceList> ftdiList;
  std::string hidLibrary;
};

class MainWindow {
 public:
  // Builds the links over the window's port chooser and the diagnostics
  // listing, then loads the HID support library, held until FormDestroy.
  MainWindow(MainWindowView& view, const PortChooser& port, LineSink& listing, LinkOptions links = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void FormCreate();
  void FormClose();
  void FormDestroy();
  void StringGridInfoExit();
  // Every link call is made before the first cell is written: a link that
  // throws leaves the three value cells as they were.
  void ButtonInitClick();
  void ApplicationEventsMessage(int hotKeyId);

  // A native event that the front-end's message loop took from its queue
  // (the toolkit's event type name and message, see GlobalHotKeys): when it
  // is the press of a registered hot key, runs ApplicationEventsMessage for
  // it, reporting what that throws. The event itself is never consumed.
  void NativeEvent(std::string_view eventType, void* message);

  // Whether hot key `id` is registered in this copy (false where the system
  // has none, or another program holds the combination).
  bool HotKeyRegistered(int id) const;

  // Whether this system lets the window grab keys system-wide at all (from
  // FormCreate on). False under Wayland and Qt's offscreen platform, where a
  // front-end offers the keys another way.
  bool HotKeysAvailable() const;

  LinkSet& Links() { return *links_; }

  // Runs a handler and shows what escapes it through the view.
  template <class Handler>
  void RunHandler(Handler&& handler) noexcept {
    try {
      handler();
    } catch (...) {
      ReportCurrentException(
          [this](const std::string& caption, const std::string& text) { view_.ShowError(caption, text); });
    }
  }

 private:
  MainWindowView& view_;
  std::unique_ptr<LinkSet> links_;
  std::unique_ptr<platform::GlobalHotKeys> hotKeys_;
  bool registered_[kHotKeys.size()] = {};
};

}  // namespace vpo::app
