#pragma once
// The port chooser's combo box: a plain editable QComboBox that tells its
// owner each time its list is about to open, so that the owner can bring
// the list up to date first (USB serial adapters come and go), and whose
// open list is wide enough for its longest item.

#include <QComboBox>
#include <functional>
#include <utility>

namespace vpo::shell {

class PortComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;

  // Runs before the list opens, however it is opened (mouse, F4, Alt+Down).
  void SetBeforePopup(std::function<void()> beforePopup) { beforePopup_ = std::move(beforePopup); }

  void showPopup() override;

 private:
  std::function<void()> beforePopup_;
};

}  // namespace vpo::shell
