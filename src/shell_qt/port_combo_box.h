#pragma once
// The port chooser's combo box: a plain editable QComboBox that tells its
// owner each time its list is about to open, so that the owner can bring
// the list up to date first (USB serial adapters come and go), and whose
// open list is wide enough for its longest item.

#include <QComboBox>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vpo::shell_qt {

class PortComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;

  // Runs before the list opens, however it is opened (mouse, F4, Alt+Down).
  void SetBeforePopup(std::function<void()> beforePopup) { beforePopup_ = std::move(beforePopup); }

  // The list's items (UTF-8), in place of those it had, with item `current`
  // current (-1: none). The edit field keeps its text and cursor, and no
  // signal tells of the change.
  void SetItems(const std::vector<std::string>& items, int current);
  // The list's items, UTF-8.
  std::vector<std::string> Items() const;

  void showPopup() override;

 private:
  std::function<void()> beforePopup_;
};

}  // namespace vpo::shell_qt
