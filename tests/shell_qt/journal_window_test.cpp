// The window's journal in Qt: a press is recorded; a journal that cannot be
// written is shown in one box while the results keep showing; and the
// program, started with a journal it cannot write, says so once at start.
// The FTDI list is one in memory with an instrument on it, so that a press
// ends there and opens no port.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/program.h"
#include "app/window_journal.h"
#include "shell_fixture.h"
#include "support/fake_ftdi_device_list.h"

namespace vpo::shell_qt::test {

namespace {

class JournalWindowTestCase : public ShellFixture {
  Q_OBJECT

 private:
  QTemporaryDir folder_;

  // The main window again, over an FTDI list with the instrument A1B2.
  void WithInstrument() {
    FreeWindows();
    auto list = std::make_unique<vpo::test::FakeFtdiDeviceList>();
    list->nodes = {vpo::test::MakeNode("A1B2", "ZEL-VRT USB")};
    fmain_ =
        std::make_unique<TFMain>(vpo::app::LinkOptions{std::move(list), "no-such-hid-library-for-tests"});
    ftest_ = std::make_unique<TFTest>(fmain_.get());
    fmain_->SetTestForm(ftest_.get());
  }

  QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  void aPressIsRecorded() {
    QVERIFY(folder_.isValid());
    WithInstrument();
    const QString path = folder_.filePath(QStringLiteral("bench.csv"));
    vpo::app::WindowJournal journal(path.toStdString());
    fmain_->SetJournal(&journal);
    QTest::mouseClick(fmain_->ButtonInit(), Qt::LeftButton);
    fmain_->SetJournal(nullptr);
    const QList<QByteArray> lines = Read(path).split('\n');
    QCOMPARE(lines.size(), 3);  // the header, the record, and nothing after its line end
    QVERIFY2(lines[1].contains(";ftdi;0;ЗЕЛ-ВРТ/A1B2;A1B2;V10.20;365855C93D425F2EAA3A55EEB4813D26;найден;\r"),
             lines[1].constData());
    QVERIFY(shown_.empty());
  }

  void aFailingJournalIsShownOnceAndTheResultsStillShow() {
    WithInstrument();
    const QString path = folder_.filePath(QStringLiteral("gone/bench.csv"));
    vpo::app::WindowJournal journal(path.toStdString());
    fmain_->SetJournal(&journal);
    for (int press = 0; press < 3; ++press) QTest::mouseClick(fmain_->ButtonInit(), Qt::LeftButton);
    fmain_->SetJournal(nullptr);
    QCOMPARE(fmain_->CellText(1, 0), QStringLiteral("ЗЕЛ-ВРТ/A1B2"));
    QCOMPARE(shown_.size(), size_t{1});
    QCOMPARE(shown_[0].caption, QStringLiteral("ЗЕЛ Анализатор ВПО v1.0"));
    QVERIFY2(shown_[0].text.startsWith(QStringLiteral("Нажатие не записано в журнал.\n\n") + path + u':'),
             qPrintable(shown_[0].text));
    shown_.clear();
  }

  void theProgramSaysAtStartThatItsJournalCannotBeWritten() {
    FreeWindows();
    const QString path = folder_.filePath(QStringLiteral("gone/bench.jsonl"));
    FrontEndWithHook frontEnd(App(),
                              [&](TFMain& m, TFTest&) { QTimer::singleShot(0, &m, [&] { m.close(); }); });
    vpo::app::ProgramOptions options;
    options.journal = path.toStdString();
    QCOMPARE(vpo::app::RunProgram(frontEnd, options), 0);
    QCOMPARE(shown_.size(), size_t{1});
    QVERIFY2(shown_[0].text.startsWith(QStringLiteral("Журнал не может вестись")),
             qPrintable(shown_[0].text));
    QVERIFY2(shown_[0].text.contains(path), qPrintable(shown_[0].text));
    shown_.clear();
  }
};

}  // namespace

std::unique_ptr<QObject> JournalWindowTest() {
  return std::make_unique<JournalWindowTestCase>();
}

}  // namespace vpo::shell_qt::test

#include "journal_window_test.moc"
