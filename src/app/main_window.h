#pragma once
// The main window without its drawing: what its handlers do, in the order
// the window's life calls them, for every front-end. A front-end builds its
// window and controls, implements MainWindowView over them, owns one
// MainWindow and forwards its events to the handlers of the same names:
//
//   construction        MainWindow(...)      the links; the HID library loaded
//   window created      FormCreate()         labels, column widths, hot keys
//   native event        HotKeyEvent(...)     a hot key press, if it is one
//   button clicked      ButtonInitClick()    the identification (and its
//                                            record, when a journal is kept)
//   grid loses focus    StringGridInfoExit() selection cleared
//   window closing      FormClose()          hot keys released
//   destruction begins  FormDestroy()        the HID library released
//
// Exceptions leave the handlers; the front-end runs them through RunHandler
// (exceptions.h), which shows what escapes, and goes on.

#include <array>
#include <memory>
#include <string>

#include "app/diagnostics_listing.h"
#include "app/exceptions.h"
#include "app/front_end.h"
#include "app/hot_keys.h"
#include "app/window_journal.h"
#include "identification/link_set.h"
#include "links/port_chooser.h"
#include "platform/ftdi/ftdi_device_list.h"
#include "platform/hotkeys/global_hotkeys.h"

namespace vpo::app {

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
  MainWindow(MainWindowView& view, const PortChooser& port, LinkOptions links = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The diagnostics window: where the listing goes and what hot key 0
  // shows. Lines listed while there is none are dropped.
  void SetTestForm(TestFormView* form);

  // The journal that every press is recorded in (null: none, as without
  // --journal).
  void SetJournal(WindowJournal* journal) { journal_ = journal; }

  void FormCreate();
  void FormClose();
  void FormDestroy();
  void StringGridInfoExit();
  // Every link call is made before the first cell is written: a link that
  // throws leaves the three value cells as they were. With a journal, the
  // press is recorded after the cells are written: found, not found, or the
  // error that ends it (which then goes on to be shown).
  void ButtonInitClick();
  void ApplicationEventsMessage(int hotKeyId);

  // An event that the front-end's message loop took from its queue: when it
  // is the press of a registered hot key, runs ApplicationEventsMessage for
  // it, showing what that throws. The event itself is never consumed.
  void HotKeyEvent(const platform::HotKeyEvent& event);

  // Whether hot key `id` is registered in this copy (false where the system
  // has none, or another program holds the combination).
  bool HotKeyRegistered(int id) const;

  // Whether this system lets the window grab keys system-wide at all (from
  // FormCreate on). False under Wayland and Qt's offscreen platform, where a
  // front-end offers the keys another way.
  bool HotKeysAvailable() const;

  LinkSet& Links() { return *links_; }

 private:
  // Hot key 0: the diagnostics window becomes visible; when it is visible
  // already, nothing happens (it is neither restored nor raised). Its first
  // showing centres it over the main window, kept on the screen.
  void ShowTestForm();
  // Errors shown by the window's own box.
  ErrorPresenter Presenter();

  MainWindowView& view_;
  DiagnosticsListing listing_;
  std::unique_ptr<LinkSet> links_;
  std::unique_ptr<platform::GlobalHotKeys> hotKeys_;
  std::array<bool, kHotKeys.size()> registered_{};
  TestFormView* testForm_ = nullptr;
  bool testFormShown_ = false;
  WindowJournal* journal_ = nullptr;
};

}  // namespace vpo::app
