// Ctrl+Alt+R where the system allows no global grab (as offscreen, and under
// Wayland): a shortcut of the program's own windows.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "shell_fixture.h"

namespace vpo::shell_qt::test {

namespace {

using vpo::app::kHotKeyShowTest;

class HotKeysTestCase : public ShellFixture {
  Q_OBJECT

 private slots:
  // Ctrl+Alt+R works from whichever control has the focus, and types
  // nothing into the one that does. Alt+Enter is not taken from the focused
  // control: only a global grab may hold it.
  void ctrlAltRIsAShortcutOfTheWindowsWithoutAGlobalGrab() {
    QVERIFY(!fmain_->Core().HotKeyRegistered(kHotKeyShowTest));
    QVERIFY(fmain_->HotKeysFallback() != nullptr);
    ShowMain();
    QComboBox* combo = fmain_->ComboBoxCOM();
    const std::pair<const char*, QWidget*> focused[] = {{"grid", fmain_->StringGridInfo()},
                                                        {"button", fmain_->ButtonInit()},
                                                        {"port field", combo->lineEdit()}};
    for (const auto& [where, widget] : focused) {
      ftest_->hide();
      fmain_->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(fmain_.get()));
      widget->setFocus(Qt::OtherFocusReason);
      KeyLog keys;
      widget->installEventFilter(&keys);
      QTest::keyClick(widget, Qt::Key_Return, Qt::AltModifier);
      QVERIFY2(!ftest_->isVisible(), where);
      QVERIFY2(keys.presses.contains(QKeyCombination(Qt::AltModifier, Qt::Key_Return)), where);
      QTest::keyClick(widget, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
      QVERIFY2(ftest_->isVisible(), where);
      widget->removeEventFilter(&keys);
    }
    QCOMPARE(combo->currentText(), QStringLiteral("COM1"));
    // From the diagnostics window itself, shown already: nothing happens, and
    // nothing is typed into the memo.
    ftest_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ftest_.get()));
    const QRect place = ftest_->geometry();
    QTest::keyClick(ftest_->Memo2(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(ftest_->isVisible());
    QCOMPARE(ftest_->geometry(), place);
    QVERIFY(ftest_->Memo2()->toPlainText().isEmpty());
    // Closing the main window releases the shortcut with the hot keys.
    fmain_->close();
    QVERIFY(fmain_->HotKeysFallback() == nullptr);
  }
};

}  // namespace

std::unique_ptr<QObject> HotKeysTest() {
  return std::make_unique<HotKeysTestCase>();
}

}  // namespace vpo::shell_qt::test

#include "hot_keys_test.moc"
