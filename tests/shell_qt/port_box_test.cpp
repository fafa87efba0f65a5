// The port box ComboBoxCOM: its items and initial text, inline completion,
// the item index the serial link reads, and the list following the USB
// adapters each time it opens (the rule is vpo::app's; here the box shows
// what the rule gives).
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/layout.h"
#include "app/port_list.h"
#include "shell_fixture.h"

namespace vpo::shell_qt::test {

namespace {

namespace layout = vpo::app::layout;

class PortBoxTestCase : public ShellFixture {
  Q_OBJECT

 private slots:
  void itemsAndInitialText() {
    QComboBox* combo = fmain_->ComboBoxCOM();
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->count(), 30);
    for (int i = 0; i < 30; ++i) QCOMPARE(combo->itemText(i), QStringLiteral("COM%1").arg(i + 1));
    QCOMPARE(combo->currentText(), QStringLiteral("COM1"));
    QCOMPARE(combo->maxVisibleItems(), layout::kPortListVisibleItems);
    QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
    QCOMPARE(fmain_->PortText(), std::string("COM1"));
    QCOMPARE(fmain_->PortItemIndex(), -1);  // the initial text is no choice
    QVERIFY(combo->completer() != nullptr);
    QCOMPARE(combo->completer()->completionMode(), QCompleter::InlineCompletion);
  }

  void completesInlineAndTypingMeansNoItem() {
    ShowMain();
    QComboBox* combo = fmain_->ComboBoxCOM();
    QLineEdit* edit = combo->lineEdit();
    combo->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, "C");
    QCOMPARE(edit->text(), QStringLiteral("COM1"));         // the first item beginning with "C"
    QCOMPARE(edit->selectedText(), QStringLiteral("OM1"));  // the completed part highlighted
    QCOMPARE(fmain_->PortItemIndex(), -1);
    edit->selectAll();
    QTest::keyClicks(edit, "COM2");
    QCOMPARE(edit->text(), QStringLiteral("COM2"));
    edit->selectAll();
    QTest::keyClicks(edit, "COM3");
    QTest::keyClick(edit, Qt::Key_End);
    QCOMPARE(edit->text(), QStringLiteral("COM3"));
    // Leaving the field or pressing Enter does not make typed text a choice.
    QTest::keyClick(edit, Qt::Key_Return);
    fmain_->ButtonInit()->setFocus(Qt::TabFocusReason);
    QCOMPARE(fmain_->PortText(), std::string("COM3"));
    QCOMPARE(fmain_->PortItemIndex(), -1);
    QCOMPARE(combo->count(), 30);  // nothing added
    // Text that is no item's beginning stays as typed.
    combo->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, "abc5");
    QCOMPARE(edit->text(), QStringLiteral("abc5"));
    QCOMPARE(fmain_->PortText(), std::string("abc5"));
    QCOMPARE(fmain_->PortItemIndex(), -1);
    edit->selectAll();
    for (QChar ch : QStringLiteral("порт"))
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), {});
    QCOMPARE(edit->text(), QStringLiteral("порт"));
    QCOMPARE(fmain_->PortText(), std::string("порт"));  // UTF-8
  }

  void choosingAnItemGivesItsIndex() {
    ShowMain();
    QComboBox* combo = fmain_->ComboBoxCOM();
    combo->setFocus(Qt::TabFocusReason);
    // Choosing from the open list.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex item = view->model()->index(11, 0);
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(fmain_->PortText(), std::string("COM12"));
    QCOMPARE(fmain_->PortItemIndex(), 11);
    // Stepping through the list with the arrow keys chooses too.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
    QCOMPARE(fmain_->PortText(), std::string("COM13"));
    QCOMPARE(fmain_->PortItemIndex(), 12);
    // Typing afterwards: no item is chosen any more.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(fmain_->PortItemIndex(), -1);
  }

  // Adapters plugged in and pulled out while the program runs: each opening
  // of the list shows those present then, after the thirty fixed items, and
  // leaves the operator's text alone. The device directory is a fake /dev
  // whose "device nodes" are plain files: names are all the scan reads.
  void listFollowsTheAdaptersEachTimeItOpens() {
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    const auto plug = [&](const char* name) { QFile(dev.filePath(name)).open(QIODevice::WriteOnly); };
    const auto pull = [&](const char* name) { QFile::remove(dev.filePath(name)); };
    QComboBox* combo = fmain_->ComboBoxCOM();
    QLineEdit* edit = combo->lineEdit();
    const auto adapters = [&] {
      QStringList items;
      for (int i = 30; i < combo->count(); ++i) items << combo->itemText(i);
      return items;
    };
    // The box shows the items that the rule offers, in its order.
    const auto showsTheRulesItems = [&] {
      std::vector<std::string> shown;
      for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i).toStdString());
      return shown == vpo::app::PortItems(dev.path().toStdString());
    };
    // The list opened from the keyboard, as the operator may: F4.
    const auto openList = [&] {
      combo->setFocus(Qt::TabFocusReason);
      QTest::keyClick(edit, Qt::Key_F4);
      QVERIFY(QTest::qWaitForWindowExposed(combo->view()->window()));
    };
    const auto openAndCloseList = [&] {
      openList();
      combo->hidePopup();
      QTRY_VERIFY(!combo->view()->isVisible());
    };

    plug("ttyUSB0");
    fmain_->SetSerialDeviceDirectory(dev.path().toStdString());
    ShowMain();
    QCOMPARE(adapters(), QStringList{dev.filePath("ttyUSB0")});

    // Typed text, the cursor inside it.
    combo->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, "abc5");
    edit->setCursorPosition(1);
    plug("ttyACM1");
    QCOMPARE(adapters(), QStringList{dev.filePath("ttyUSB0")});  // only when the list opens
    openList();
    QCOMPARE(adapters(), (QStringList{dev.filePath("ttyACM1"), dev.filePath("ttyUSB0")}));
    QVERIFY(showsTheRulesItems());
    QCOMPARE(edit->text(), QStringLiteral("abc5"));
    QCOMPARE(edit->cursorPosition(), 1);
    QCOMPARE(fmain_->PortItemIndex(), -1);

    // An adapter chosen from the list stays chosen while it is there, even
    // when another one before it goes.
    const QModelIndex usb0 = combo->view()->model()->index(31, 0);
    combo->view()->scrollTo(usb0);
    // The open list is wide enough for the paths, though the box is not.
    QVERIFY(combo->view()->viewport()->width() >= combo->view()->sizeHintForColumn(0));
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {},
                      combo->view()->visualRect(usb0).center());
    QTRY_VERIFY(!combo->view()->isVisible());
    QCOMPARE(fmain_->PortItemIndex(), 31);
    pull("ttyACM1");
    openAndCloseList();
    QCOMPARE(adapters(), QStringList{dev.filePath("ttyUSB0")});
    QCOMPARE(fmain_->PortItemIndex(), 30);
    QCOMPARE(combo->currentIndex(), 30);
    QCOMPARE(fmain_->PortText(), dev.filePath("ttyUSB0").toStdString());

    // Pulled out while chosen: the item goes, the text stays as it was (a
    // press then finds no port there), and no item is chosen.
    pull("ttyUSB0");
    openAndCloseList();
    QVERIFY(adapters().isEmpty());
    QVERIFY(showsTheRulesItems());
    QCOMPARE(fmain_->PortText(), dev.filePath("ttyUSB0").toStdString());
    QCOMPARE(fmain_->PortItemIndex(), -1);
    QCOMPARE(combo->currentIndex(), -1);

    // A fixed item chosen stays chosen whatever the adapters do.
    combo->setCurrentIndex(4);
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(fmain_->PortItemIndex(), 5);
    plug("ttyUSB3");
    openAndCloseList();
    QCOMPARE(adapters(), QStringList{dev.filePath("ttyUSB3")});
    QCOMPARE(fmain_->PortItemIndex(), 5);
    QCOMPARE(fmain_->PortText(), std::string("COM6"));
  }
};

}  // namespace

std::unique_ptr<QObject> PortBoxTest() {
  return std::make_unique<PortBoxTestCase>();
}

}  // namespace vpo::shell_qt::test

#include "port_box_test.moc"
