// Copy from the result grid in Qt, read back from Qt's clipboard: Ctrl+C and
// Ctrl+Insert, the context menu's two items, and the selection, which the
// menu leaves as the operator made it.
#include "shell_qt/grid_copy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "shell_fixture.h"

namespace vpo::shell_qt::test {

namespace {

const QString kModel = QStringLiteral("ЗЕЛ-ВРТ/1234");
const QString kVersion = QStringLiteral("V10.20");
const QString kIdentifier = QStringLiteral("365855C93D425F2EAA3A55EEB4813D26");

class GridCopyTestCase : public ShellFixture {
  Q_OBJECT

 private:
  QTableWidget* Grid() { return fmain_->StringGridInfo(); }

  // The window after a press that found the instrument, shown, the grid
  // focused and nothing selected; the clipboard holds something else.
  void Identified() {
    fmain_->SetCellText(1, 0, kModel.toStdString());
    fmain_->SetCellText(1, 1, kVersion.toStdString());
    fmain_->SetCellText(1, 2, kIdentifier.toStdString());
    ShowMain();
    QCOMPARE(QApplication::focusWidget(), Grid());
    QVERIFY(Grid()->selectionModel()->selectedIndexes().isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }

  void SelectValue(int row) {
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {},
                      Grid()->visualRect(Grid()->model()->index(row, 1)).center());
    QCOMPARE(Grid()->selectionModel()->selectedIndexes(), QModelIndexList{Grid()->model()->index(row, 1)});
  }

  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

  // Opens the grid's context menu as a right click on `row`'s value cell
  // does, and triggers the item `item` once the menu shows.
  QStringList RightClickAndChoose(int row, const QString& item) {
    const QPoint at = Grid()->visualRect(Grid()->model()->index(row, 1)).center();
    QStringList texts;
    QTimer::singleShot(0, this, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      texts = MenuTexts(menu);
      for (QAction* action : menu->actions()) {
        if (action->text().section(u'\t', 0, 0) == item) action->trigger();
      }
      menu->close();
    });
    QTest::mousePress(Grid()->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(Grid()->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, Grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Grid()->viewport(), &request);
    return texts;
  }

 private slots:
  void copyKeysWithoutASelectionCopyTheThreeValues() {
    Identified();
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Clipboard(), kModel + u'\n' + kVersion + u'\n' + kIdentifier + u'\n');
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(Clipboard(), kModel + u'\n' + kVersion + u'\n' + kIdentifier + u'\n');
  }

  void copyKeysCopyTheSelectedCell() {
    Identified();
    SelectValue(2);
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Clipboard(), kIdentifier);
    QTest::keyClick(Grid(), Qt::Key_Up);
    QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(Clipboard(), kVersion);
    // Other keys with C copy nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(Grid(), Qt::Key_C);
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(Clipboard(), QStringLiteral("before"));
  }

  void contextMenuCopiesTheCellUnderTheClickAndKeepsTheSelection() {
    Identified();
    const QStringList texts = RightClickAndChoose(0, QStringLiteral("Копировать"));
    QCOMPARE(texts, (QStringList{QStringLiteral("Копировать"), QStringLiteral("Копировать всё")}));
    QCOMPARE(Clipboard(), kModel);
    // The menu came and went: the cell stays selected (the focus went to
    // the menu, not to another control of the window).
    QCOMPARE(Grid()->selectionModel()->selectedIndexes(), QModelIndexList{Grid()->model()->index(0, 1)});
    QVERIFY(shown_.empty());
  }

  void contextMenuCopiesAllRowsWithTheirLabels() {
    Identified();
    SelectValue(1);
    RightClickAndChoose(1, QStringLiteral("Копировать всё"));
    QCOMPARE(Clipboard(), QStringLiteral("Модель прибора\t") + kModel +
                              QStringLiteral("\nНомер версии ПО\t") + kVersion +
                              QStringLiteral("\nЦифровой идентификатор ПО\t") + kIdentifier + u'\n');
  }

  // The focus leaving for the button still clears the selection, as it
  // always did; the copy keys then copy all three values.
  void theSelectionStillClearsWhenTheFocusLeaves() {
    Identified();
    SelectValue(0);
    fmain_->ButtonInit()->setFocus(Qt::TabFocusReason);
    QVERIFY(Grid()->selectionModel()->selectedIndexes().isEmpty());
    fmain_->StringGridInfoCopy()->CopyValues();
    QCOMPARE(Clipboard(), kModel + u'\n' + kVersion + u'\n' + kIdentifier + u'\n');
  }
};

}  // namespace

std::unique_ptr<QObject> GridCopyTest() {
  return std::make_unique<GridCopyTestCase>();
}

}  // namespace vpo::shell_qt::test

#include "grid_copy_test.moc"
