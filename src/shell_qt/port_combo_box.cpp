#include "shell_qt/port_combo_box.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>

#include "shell_qt/window_style.h"

namespace vpo::shell_qt {

void PortComboBox::SetItems(const std::vector<std::string>& items, int current) {
  QStringList texts;
  for (const std::string& item : items) texts << FromUtf8(item);
  // Removing the current item would put another item's text into the edit
  // field: the operator's text and cursor are put back as they were.
  QLineEdit* edit = lineEdit();
  const QString text = edit != nullptr ? edit->text() : QString();
  const int cursor = edit != nullptr ? edit->cursorPosition() : 0;
  {
    const QSignalBlocker blocker(this);
    clear();
    addItems(texts);
    setCurrentIndex(current);
    if (edit != nullptr) edit->setText(text);
  }
  if (edit != nullptr) edit->setCursorPosition(cursor);
}

std::vector<std::string> PortComboBox::Items() const {
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(count()));
  for (int i = 0; i < count(); ++i) items.push_back(itemText(i).toStdString());
  return items;
}

void PortComboBox::showPopup() {
  if (beforePopup_) beforePopup_();
  // The box is narrow, made for "COM30"; a device path must not be cut
  // short in the open list, or two adapters would look alike.
  QAbstractItemView* list = view();
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar()));
  QComboBox::showPopup();
}

}  // namespace vpo::shell_qt
