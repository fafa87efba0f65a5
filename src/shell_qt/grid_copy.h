#pragma once
// The result grid's copy commands in Qt: Ctrl+C and Ctrl+Insert on the grid,
// and its context menu with "Копировать" and "Копировать всё". What is
// copied is the application layer's rule (app/grid_copy.h); this puts it on
// Qt's clipboard.

#include <QObject>
#include <memory>

#include "app/grid_copy.h"

class QMenu;
class QTableWidget;

namespace vpo::shell_qt {

class GridCopy : public QObject {
  Q_OBJECT
 public:
  // Installed on `grid`, whose value column is column 1.
  explicit GridCopy(QTableWidget* grid);

  // The context menu, made anew for each showing (its two actions copy when
  // triggered).
  std::unique_ptr<QMenu> CreateMenu();

  // Ctrl+C, Ctrl+Insert and "Копировать".
  void CopyValues();
  // "Копировать всё".
  void CopyRows();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  vpo::app::GridValues Values() const;
  int SelectedRow() const;

  QTableWidget* grid_;
};

}  // namespace vpo::shell_qt
