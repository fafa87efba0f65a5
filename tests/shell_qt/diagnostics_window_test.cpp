// The diagnostics window FTest: its settings, its first showing by hot key 0
// (where the application layer says: centred over the main window, kept on
// the screen) and later showings, and the memo, which gets exactly the text
// that the application layer's listing gives it.
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "app/diagnostics_listing.h"
#include "app/layout.h"
#include "app/placement.h"
#include "shell_fixture.h"
#include "shell_qt/window_style.h"

namespace vpo::shell_qt::test {

namespace {

namespace layout = vpo::app::layout;
using vpo::app::kHotKeyAltEnter;
using vpo::app::kHotKeyShowTest;

class DiagnosticsWindowTestCase : public ShellFixture {
  Q_OBJECT

  void PressHotKey(int id) { fmain_->Core().ApplicationEventsMessage(id); }

 private slots:
  void settings() {
    QCOMPARE(ftest_->objectName(), QStringLiteral("FTest"));
    QCOMPARE(ftest_->windowTitle(), QStringLiteral("FormTest"));
    QVERIFY(ftest_->isWindow());
    QVERIFY(!ftest_->isVisible());
    QCOMPARE(ftest_->size(), ToQSize(layout::kTestFormOuter));
    QVERIFY(ftest_->minimumSize() != ftest_->maximumSize());  // resizable
    QVERIFY(!ftest_->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!ftest_->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(ftest_->font().pixelSize(), layout::kFontPixelHeight);
    QVERIFY(!ftest_->windowIcon().isNull());
    QPlainTextEdit* memo = ftest_->Memo2();
    QCOMPARE(memo->objectName(), QStringLiteral("Memo2"));
    QCOMPARE(memo->geometry(), ToQRect(layout::kMemo2));
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!memo->isReadOnly());
    QVERIFY(memo->toPlainText().isEmpty());
  }

  void hotKey0ShowsItCentredOnlyTheFirstTime() {
    ShowMain();
    PressHotKey(kHotKeyAltEnter);
    QVERIFY(!ftest_->isVisible());  // hot key 1 does nothing
    PressHotKey(kHotKeyShowTest);
    QVERIFY(ftest_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(ftest_.get()));
    QCOMPARE(ftest_->frameGeometry().size(), ToQSize(layout::kTestFormOuter));
    QVERIFY2(CentresMatch(ftest_->frameGeometry(), fmain_->frameGeometry()), "not centred over FMain");
    // Shown already: nothing at all happens.
    ftest_->move(ftest_->pos() + QPoint(13, 17));
    const QRect moved = ftest_->geometry();
    PressHotKey(kHotKeyShowTest);
    QCOMPARE(ftest_->geometry(), moved);
    // Closing hides it; the next showing keeps place and size.
    QVERIFY(ftest_->close());
    QVERIFY(!ftest_->isVisible());
    QVERIFY(fmain_->isVisible());
    ftest_->Memo2()->setPlainText(QStringLiteral("kept"));
    ftest_->setGeometry(QRect(QPoint(30, 40), QSize(600, 500)));
    const QRect left = ftest_->geometry();
    PressHotKey(kHotKeyShowTest);
    QVERIFY(ftest_->isVisible());
    QCOMPARE(ftest_->geometry(), left);
    QCOMPARE(ftest_->Memo2()->toPlainText(), QStringLiteral("kept"));
  }

  // The main window in the screen's corner: the diagnostics window centred
  // over it would stick out, and shows where the application layer puts it,
  // whole on the screen.
  void firstShowingKeepsItOnTheScreen() {
    ShowMain();
    fmain_->move(0, 0);
    QTRY_COMPARE(fmain_->frameGeometry().topLeft(), QPoint(0, 0));
    const QRect area = fmain_->screen()->availableGeometry();
    const layout::Point place =
        vpo::app::FirstShowPlace(FromQRect(fmain_->frameGeometry()), layout::kTestFormOuter, FromQRect(area));
    PressHotKey(kHotKeyShowTest);
    QVERIFY(QTest::qWaitForWindowExposed(ftest_.get()));
    QCOMPARE(ftest_->frameGeometry().topLeft(), QPoint(place.x, place.y));
    QVERIFY2(area.contains(ftest_->frameGeometry()), "FormTest is not whole on the screen");
  }

  void memoKeepsItsGeometryWhenTheWindowIsResized() {
    PressHotKey(kHotKeyShowTest);
    QVERIFY(QTest::qWaitForWindowExposed(ftest_.get()));
    ftest_->resize(800, 700);
    QCoreApplication::processEvents();
    QCOMPARE(ftest_->Memo2()->geometry(), ToQRect(layout::kMemo2));
    ftest_->resize(200, 150);
    QCoreApplication::processEvents();
    QCOMPARE(ftest_->Memo2()->geometry(), ToQRect(layout::kMemo2));
  }

  // The memo's side of the listing: where its last line stands, and the
  // text given inserted as it is, the operator's cursor and selection left
  // alone.
  void memoInsertsTheTextItIsGiven() {
    QPlainTextEdit* memo = ftest_->Memo2();
    QVERIFY(!ftest_->MemoEndsInsideALine());
    QCOMPARE(ftest_->MemoLineBreak(), std::string_view("\n"));
    ftest_->InsertAtMemoEnd("Привет ZEL-VRT\n");
    QCOMPARE(memo->toPlainText(), QStringLiteral("Привет ZEL-VRT\n"));
    QVERIFY(!ftest_->MemoEndsInsideALine());
    // The operator types at the end, then selects a word of the first line.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "abc");
    QVERIFY(ftest_->MemoEndsInsideALine());
    QTextCursor selection(memo->document());
    selection.setPosition(7);
    selection.setPosition(10, QTextCursor::KeepAnchor);
    memo->setTextCursor(selection);
    ftest_->InsertAtMemoEnd("\nx\n");
    QCOMPARE(memo->toPlainText(), QStringLiteral("Привет ZEL-VRT\nabc\nx\n"));
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("ZEL"));
  }

  // Through the application layer's listing, as a press writes it: typed
  // text stays a line of its own before and after a listing.
  void listingAfterTypedTextStartsOnTheNextLine() {
    QPlainTextEdit* memo = ftest_->Memo2();
    vpo::app::DiagnosticsListing listing;
    listing.SetMemo(ftest_.get());
    listing.AppendLine("\xcf\xf0\xe8\xe2\xe5\xf2 ZEL-VRT");  // "Привет" in Windows-1251
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "abc");
    listing.AppendLines(std::vector<std::string_view>{"", "x"});
    QCOMPARE(memo->toPlainText(), QStringLiteral("Привет ZEL-VRT\nabc\n\nx\n"));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "typed");
    QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral("typed"));
  }

  // How long appending takes beside a long memo is a benchmark's row
  // (bench/ftdi); here: nothing is lost from it.
  void appendKeepsEveryLineOfALongMemo() {
    PressHotKey(kHotKeyShowTest);
    QVERIFY(QTest::qWaitForWindowExposed(ftest_.get()));
    QPlainTextEdit* memo = ftest_->Memo2();
    QStringList lines;
    for (int i = 0; i < 100000; ++i) lines << QStringLiteral("line %1 of an earlier scan").arg(i);
    memo->setPlainText(lines.join(QChar(u'\n')));
    QCoreApplication::processEvents();
    vpo::app::DiagnosticsListing listing;
    listing.SetMemo(ftest_.get());
    for (int i = 0; i < 300; ++i) listing.AppendLine("Dev 0: Flags=0x0 Type=0x8 ID=0x4036001 LocId=0x2111");
    QCoreApplication::processEvents();
    // The earlier lines, the 300 listed, and the empty line after the last.
    QCOMPARE(memo->blockCount(), 100000 + 300 + 1);
    QCOMPARE(memo->document()->findBlockByNumber(0).text(), QStringLiteral("line 0 of an earlier scan"));
    QCOMPARE(memo->document()->findBlockByNumber(100000 + 299).text(),
             QStringLiteral("Dev 0: Flags=0x0 Type=0x8 ID=0x4036001 LocId=0x2111"));
    QVERIFY(memo->document()->lastBlock().text().isEmpty());
  }
};

}  // namespace

std::unique_ptr<QObject> DiagnosticsWindowTest() {
  return std::make_unique<DiagnosticsWindowTestCase>();
}

}  // namespace vpo::shell_qt::test

#include "diagnostics_window_test.moc"
