// The main window FMain: its settings and layout, the grid with its labels
// and its selection, the tab order. Sizes and places are layout.h's.
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "app/layout.h"
#include "app/texts.h"
#include "shell_fixture.h"
#include "shell_qt/window_style.h"

namespace vpo::shell_qt::test {

namespace {

namespace layout = vpo::app::layout;
using vpo::app::kHotKeyAltEnter;
using vpo::app::kHotKeyShowTest;

class MainWindowTestCase : public ShellFixture {
  Q_OBJECT

 private slots:
  void settings() {
    QCOMPARE(fmain_->objectName(), QStringLiteral("FMain"));
    QCOMPARE(fmain_->windowTitle(), QStringLiteral("ЗЕЛ Анализатор ВПО v1.0"));
    QCOMPARE(fmain_->windowTitle(), FromUtf8(vpo::app::ApplicationTitle()));
    const QSize client = ToQSize(layout::kMainClient);
    QCOMPARE(fmain_->size(), client);
    QCOMPARE(fmain_->minimumSize(), client);
    QCOMPARE(fmain_->maximumSize(), client);
    const Qt::WindowFlags flags = fmain_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!fmain_->isVisible());
    QCOMPARE(fmain_->font().pixelSize(), layout::kFontPixelHeight);
    QCOMPARE(fmain_->backgroundRole(), QPalette::Button);
    QVERIFY(!fmain_->windowIcon().isNull());
    QVERIFY(fmain_->windowIcon().availableSizes().contains(QSize(255, 255)));
    QCOMPARE(fmain_->ComboBoxCOM()->geometry(), ToQRect(layout::kComboBoxCOM));
    QCOMPARE(fmain_->ButtonInit()->geometry(), ToQRect(layout::kButtonInit));
    QCOMPARE(fmain_->ButtonInit()->text(), QStringLiteral("Инициализация"));
    QCOMPARE(fmain_->StringGridInfo()->geometry(), ToQRect(layout::kStringGridInfo));
    QCOMPARE(fmain_->StringGridInfo()->objectName(), QStringLiteral("StringGridInfo"));
    QCOMPARE(fmain_->ButtonInit()->objectName(), QStringLiteral("ButtonInit"));
    QCOMPARE(fmain_->ComboBoxCOM()->objectName(), QStringLiteral("ComboBoxCOM"));
    // Offscreen has no global hot keys; the window works all the same.
    QVERIFY(!fmain_->Core().HotKeyRegistered(kHotKeyShowTest));
    QVERIFY(!fmain_->Core().HotKeyRegistered(kHotKeyAltEnter));
  }

  // The icon's pixels, kept bare in the program, are the rendered drawing's:
  // the same colours and transparency, pixel for pixel (a premultiplied
  // channel may round one step apart).
  void iconIsTheRenderedDrawing() {
    QImage rendered(QStringLiteral(VPO_ICON_PNG));
    QVERIFY(!rendered.isNull());
    rendered = rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage shown = fmain_->windowIcon()
                             .pixmap(QSize(255, 255))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), rendered.size());
    int transparent = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb a = shown.pixel(x, y);
        const QRgb b = rendered.pixel(x, y);
        if (qAlpha(b) == 0) ++transparent;
        const int worst = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        if (worst > 1) QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
      }
    }
    QVERIFY2(transparent > 0 && transparent < 255 * 255, "a drawing with a transparent surround");
  }

  void centredOnScreenAtFirstShow() {
    ShowMain();
    const QRect screen = fmain_->screen()->availableGeometry();
    // The frame is not known before the first showing: centred within it.
    const QMargins frame(fmain_->geometry().left() - fmain_->frameGeometry().left(),
                         fmain_->geometry().top() - fmain_->frameGeometry().top(), 0, 0);
    QVERIFY2(CentresMatch(fmain_->frameGeometry(), screen, 1 + std::max(frame.left(), frame.top())),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 on screen %5x%6")
                            .arg(fmain_->frameGeometry().x())
                            .arg(fmain_->frameGeometry().y())
                            .arg(fmain_->frameGeometry().width())
                            .arg(fmain_->frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
  }

  void gridLabelsAndEmptyValueCells() {
    QTableWidget* grid = fmain_->StringGridInfo();
    QCOMPARE(grid->columnCount(), layout::kGridColumns);
    QCOMPARE(grid->rowCount(), layout::kGridRows);
    QCOMPARE(fmain_->CellText(0, 0), QStringLiteral("Модель прибора"));
    QCOMPARE(fmain_->CellText(0, 1), QStringLiteral("Номер версии ПО"));
    QCOMPARE(fmain_->CellText(0, 2), QStringLiteral("Цифровой идентификатор ПО"));
    for (int row = 0; row < layout::kGridRows; ++row) {
      // No text at all: not even an empty string, let alone a blank.
      QVERIFY(fmain_->CellText(1, row).isNull());
      const QTableWidgetItem* item = grid->item(row, 1);
      QVERIFY(item == nullptr || item->text().isNull());
    }
    QCOMPARE(grid->columnWidth(0), layout::kLabelColumnWidth);
    QCOMPARE(grid->columnWidth(1), layout::kValueColumnWidth);
    for (int row = 0; row < layout::kGridRows; ++row) QCOMPARE(grid->rowHeight(row), layout::kGridRowHeight);
    QVERIFY(grid->horizontalHeader()->isHidden());
    QVERIFY(grid->verticalHeader()->isHidden());
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
    QVERIFY(!grid->tabKeyNavigation());
    QCOMPARE(grid->frameShadow(), QFrame::Sunken);
    QVERIFY(grid->frameShape() != QFrame::NoFrame);
    // The label column: fixed colour, never selectable.
    for (int row = 0; row < layout::kGridRows; ++row) {
      const QTableWidgetItem* label = grid->item(row, 0);
      QVERIFY(!(label->flags() & Qt::ItemIsSelectable));
      QVERIFY(!(label->flags() & Qt::ItemIsEditable));
      QCOMPARE(label->background().color(), grid->palette().button().color());
    }
    // No selection and no current cell after FormCreate.
    QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(!grid->currentIndex().isValid());
  }

  void gridShowsNoScrollBars() {
    ShowMain();
    QTableWidget* grid = fmain_->StringGridInfo();
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    QVERIFY(!grid->verticalScrollBar()->isVisible());
    QVERIFY(grid->viewport()->width() >= layout::kLabelColumnWidth + layout::kValueColumnWidth);
    QVERIFY(grid->viewport()->height() >= layout::kGridRows * layout::kGridRowHeight);
  }

  void tabOrderGridButtonCombo() {
    ShowMain();
    QCOMPARE(QApplication::focusWidget(), fmain_->StringGridInfo());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), fmain_->ButtonInit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus == fmain_->ComboBoxCOM() || focus == fmain_->ComboBoxCOM()->lineEdit());
  }

  void gridSelectionClearedWhenTheFocusLeaves() {
    ShowMain();
    QTableWidget* grid = fmain_->StringGridInfo();
    // A label cell cannot be selected.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    for (const QModelIndex& index : grid->selectionModel()->selectedIndexes()) QVERIFY(index.column() != 0);
    QVERIFY(grid->currentIndex().column() != 0);
    // A value cell can.
    const QModelIndex value = grid->model()->index(1, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(value).center());
    QCOMPARE(grid->selectionModel()->selectedIndexes(), QModelIndexList{value});
    QCOMPARE(QApplication::focusWidget(), grid);
    // Arrow keys move the one selected cell, never into the label column.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->selectionModel()->selectedIndexes(), QModelIndexList{grid->model()->index(2, 1)});
    QTest::keyClick(grid, Qt::Key_Left);
    QCOMPARE(grid->currentIndex().column(), 1);
    // The focus moves to the button: nothing stays highlighted. (Given, not
    // clicked: a press would open COM1, a real port.)
    fmain_->ButtonInit()->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), fmain_->ButtonInit());
    QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(!grid->currentIndex().isValid());
    // And likewise for the combo box.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(value).center());
    QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 1);
    fmain_->ComboBoxCOM()->setFocus(Qt::MouseFocusReason);
    QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
  }

  // The controls are freed after the window's own members: the one with
  // the focus gives it up then, which the window must no longer act on
  // (AddressSanitizer's build sees it if it does).
  void freedWhileAControlHasTheFocus() {
    ShowMain();
    fmain_->ButtonInit()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), fmain_->ButtonInit());
    FreeWindows();
    QVERIFY(QApplication::focusWidget() == nullptr);
  }
};

}  // namespace

std::unique_ptr<QObject> MainWindowTest() {
  return std::make_unique<MainWindowTestCase>();
}

}  // namespace vpo::shell_qt::test

#include "main_window_test.moc"
