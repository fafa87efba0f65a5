#pragma once
// What the Qt windows share: the form font, the program icon, the
// button-face colour, and the conversions from the application layer's
// texts and rectangles.
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>
#include <string_view>

#include "app/layout.h"

class QWidget;

namespace vpo::shell_qt {

// The font that stands in for "MS Sans Serif", height -11 (11-pixel
// characters): the first of these families that the system has.
QFont FormFont();

// The program icon (packaging/icon), 255 x 255.
QIcon ProgramIcon();

// Button-face colour, the form font, the program icon.
void ApplyFormStyle(QWidget* form);

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QRect ToQRect(const vpo::app::layout::Rect& r) {
  return QRect(r.left, r.top, r.width, r.height);
}
inline QSize ToQSize(vpo::app::layout::Size s) {
  return QSize(s.width, s.height);
}
inline vpo::app::layout::Rect FromQRect(const QRect& r) {
  return {r.left(), r.top(), r.width(), r.height()};
}

}  // namespace vpo::shell_qt
