#include "shell_qt/port_combo_box.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>

namespace vpo::shell {

void PortComboBox::showPopup() {
  if (beforePopup_) beforePopup_();
  // The box is narrow, made for "COM30"; a device path must not be cut
  // short in the open list, or two adapters would look alike.
  QAbstractItemView* list = view();
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar()));
  QComboBox::showPopup();
}

}  // namespace vpo::shell
