/*
 * Turns the grid's copy keys and context-menu requests into clipboard copies. The copy keys and
 * the menu's first action copy the selected value row through CopiedValues; the second action
 * copies every row through CopiedRows. Values reads the value column, with a missing item read as
 * empty text. The filter object is parented to the grid and is deleted with it.
 */
#include "shell_qt/grid_copy.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>

#include "app/layout.h"
#include "shell_qt/window_style.h"

namespace vpo::shell_qt {

namespace {

namespace layout = vpo::app::layout;

// Qt's clipboard turns a line feed into the system's line break itself.
constexpr std::string_view kLineBreak = "\n";

void PutOnClipboard(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(FromUtf8(text));
}

// Ctrl+C or Ctrl+Insert, with no other modifier (the keypad's Insert too).
bool IsCopyKey(const QKeyEvent& key) {
  // The keypad flag is masked off so the keypad's Insert counts too; any other extra modifier,
  // such as Shift in Ctrl+Shift+C, fails the equality.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  return modifiers == Qt::ControlModifier && (key.key() == Qt::Key_C || key.key() == Qt::Key_Insert);
}

}  // namespace

GridCopy::GridCopy(QTableWidget* grid) : QObject(grid), grid_(grid) {
  grid_->installEventFilter(this);
  // The viewport gets the filter too, because context-menu requests made with the mouse reach the
  // viewport rather than the grid itself.
  grid_->viewport()->installEventFilter(this);
}

std::unique_ptr<QMenu> GridCopy::CreateMenu() {
  auto menu = std::make_unique<QMenu>(grid_);
  QAction* copy = menu->addAction(FromUtf8(vpo::app::CopyMenuText) + u'\t' + FromUtf8(vpo::app::CopyMenuKey));
  connect(copy, &QAction::triggered, this, &GridCopy::CopyValues);
  QAction* copyAll = menu->addAction(FromUtf8(vpo::app::CopyAllMenuText));
  connect(copyAll, &QAction::triggered, this, &GridCopy::CopyRows);
  return menu;
}

void GridCopy::CopyValues() {
  PutOnClipboard(vpo::app::CopiedValues(Values(), SelectedRow(), kLineBreak));
}

void GridCopy::CopyRows() {
  PutOnClipboard(vpo::app::CopiedRows(Values(), kLineBreak));
}

bool GridCopy::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      if (watched != grid_ || !IsCopyKey(*static_cast<QKeyEvent*>(event))) break;
      // The override is taken so that no shortcut elsewhere gets the key;
      // the press itself copies.
      event->accept();
      // ShortcutOverride only claims the key; copying on both events would copy twice for each
      // press.
      if (event->type() == QEvent::KeyPress) CopyValues();
      return true;
    }
    case QEvent::ContextMenu: {
      // The menu keeps the focus in the grid's window, so the selection the
      // operator made stays for "Копировать".
      const auto* request = static_cast<QContextMenuEvent*>(event);
      QPoint at = request->globalPos();
      // A keyboard request places the menu under the selected value cell, or under row 0's value
      // cell when SelectedRow gives -1.
      if (request->reason() == QContextMenuEvent::Keyboard) {
        const int row = SelectedRow();
        const QRect cell = grid_->visualRect(grid_->model()->index(row < 0 ? 0 : row, layout::kValueColumn));
        at = grid_->viewport()->mapToGlobal(cell.bottomLeft());
      }
      // exec blocks until the menu closes, and the unique_ptr then deletes it, so each showing
      // builds a fresh menu.
      CreateMenu()->exec(at);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

vpo::app::GridValues GridCopy::Values() const {
  vpo::app::GridValues values;
  // Bounding by values.size() keeps the writes inside GridValues even if it holds fewer than
  // kGridRows entries.
  for (int row = 0; row < layout::kGridRows && static_cast<size_t>(row) < values.size(); ++row) {
    const QTableWidgetItem* item = grid_->item(row, layout::kValueColumn);
    values[static_cast<size_t>(row)] = item != nullptr ? item->text().toStdString() : std::string();
  }
  return values;
}

int GridCopy::SelectedRow() const {
  // The first selected index in the value column wins; -1 when no value cell is selected.
  for (const QModelIndex& index : grid_->selectionModel()->selectedIndexes()) {
    if (index.column() == layout::kValueColumn) return index.row();
  }
  return -1;
}

}  // namespace vpo::shell_qt
