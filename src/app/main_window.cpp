/*
 * Runs the main window's handlers over a MainWindowView, a LinkSet, and optionally hot keys, a
 * journal and a diagnostics window. The LinkSet is built over listing_, whose memo SetTestForm
 * sets later. The HID library stays loaded from construction until FormDestroy. registered_ is
 * indexed by hot key id; FormCreate fills it and FormClose clears it.
 */
#include "app/main_window.h"

#include "app/exceptions.h"
#include "app/journal_records.h"
#include "app/layout.h"
#include "app/placement.h"
#include "app/texts.h"
#include "identification/identification.h"

namespace vpo::app {

MainWindow::MainWindow(MainWindowView& view, const PortChooser& port, LinkOptions links)
    : view_(view),
      links_(std::make_unique<LinkSet>(
          port, listing_, links.ftdiList ? std::move(links.ftdiList) : platform::MakeSystemFtdiDeviceList(),
          std::move(links.hidLibrary))) {
  links_->hid().LoadHidLibrary();
}

MainWindow::~MainWindow() = default;

void MainWindow::SetTestForm(TestFormView* form) {
  testForm_ = form;
  listing_.SetMemo(form);
}

void MainWindow::FormCreate() {
  for (int row = 0; row < layout::kGridRows; ++row) {
    view_.SetCellText(layout::kLabelColumn, row, std::string(RowLabels[static_cast<size_t>(row)]));
  }
  view_.SetColumnWidth(layout::kLabelColumn, layout::kLabelColumnWidth);
  view_.SetColumnWidth(layout::kValueColumn, layout::kValueColumnWidth);
  view_.ClearGridSelection();
  // A combination that another program (or another copy) holds stays
  // theirs: the failure is only remembered, and the window works on.
  hotKeys_ = view_.CreateHotKeys();
  for (const HotKey& key : kHotKeys) {
    // When hotKeys_ is null (no system support), each key is recorded as unregistered and Register
    // is never called.
    registered_[static_cast<size_t>(key.id)] =
        hotKeys_ && hotKeys_->Register(key.id, key.modifiers, key.virtualKey);
  }
}

void MainWindow::FormClose() {
  for (const HotKey& key : kHotKeys) {
    if (hotKeys_) hotKeys_->Unregister(key.id);
    registered_[static_cast<size_t>(key.id)] = false;
  }
}

void MainWindow::FormDestroy() {
  links_->hid().FreeHidLibrary();
}

void MainWindow::StringGridInfoExit() {
  view_.ClearGridSelection();
}

void MainWindow::ButtonInitClick() {
  IdentificationResult result;
  try {
    result = IdentifyInstrument(*links_);
  } catch (...) {
    // The error record is written before the rethrow, so the journal sees a press that failed. The
    // value cells stay as they were, and the exception goes on to the front-end's RunHandler to be
    // shown.
    if (journal_) {
      const std::optional<std::string> text = ExceptionText(std::current_exception());
      journal_->Record(ErrorRecord(*links_, text.value_or(std::string())), Presenter());
    }
    throw;
  }
  const std::array<std::string, 3> cells = ValueCells(result);
  for (int row = 0; row < layout::kGridRows; ++row) {
    view_.SetCellText(layout::kValueColumn, row, cells[static_cast<size_t>(row)]);
  }
  if (journal_) journal_->Record(IdentificationRecord(*links_, result), Presenter());
}

ErrorPresenter MainWindow::Presenter() {
  return [this](const std::string& caption, const std::string& text) { view_.ShowError(caption, text); };
}

void MainWindow::ApplicationEventsMessage(int hotKeyId) {
  for (const HotKey& key : kHotKeys) {
    if (key.id == hotKeyId && key.action == HotKeyAction::ShowTestForm) ShowTestForm();
  }
}

void MainWindow::ShowTestForm() {
  if (testForm_ == nullptr || testForm_->IsVisible()) return;
  std::optional<layout::Point> place;
  // Only the first showing computes a place. Every later showing passes no place to Show.
  if (!testFormShown_) {
    testFormShown_ = true;
    place = FirstShowPlace(view_.FrameOnScreen(), testForm_->FrameSize(), view_.WorkArea());
  }
  testForm_->Show(place);
}

void MainWindow::HotKeyEvent(const platform::HotKeyEvent& event) {
  if (!hotKeys_) return;
  if (const std::optional<int> id = hotKeys_->Match(event)) {
    RunHandler(view_, [&] { ApplicationEventsMessage(*id); });
  }
}

bool MainWindow::HotKeysAvailable() const {
  return hotKeys_ && hotKeys_->Available();
}

bool MainWindow::HotKeyRegistered(int id) const {
  // The range check comes first, so an id outside 0 to registered_.size()-1 gives false instead of
  // indexing past the array.
  return id >= 0 && static_cast<size_t>(id) < registered_.size() && registered_[static_cast<size_t>(id)];
}

}  // namespace vpo::app
