// The process's life over the Qt windows and the one exception display:
// what escapes a handler is shown once and the program goes on; an
// exception during start-up is shown and the status is still 0; closing the
// main window ends the loop while the diagnostics window shows. And what Qt
// itself shows is Russian, as the rest.
#include "app/program.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "links/errors.h"
#include "shell_fixture.h"

namespace vpo::shell_qt::test {

namespace {

using vpo::app::kHotKeyShowTest;

// Throws whatever it is told to from its event handler.
struct Thrower : QObject {
  std::function<void()> action;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User && action) action();
    return QObject::event(e);
  }
};

class ProgramTestCase : public ShellFixture {
  Q_OBJECT

 private slots:
  void exceptionsOfHandlersAreShownOnce() {
    Thrower thrower;
    thrower.action = [] { throw vpo::Error("Сбой обмена"); };
    QEvent e1(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &e1);
    QCOMPARE(shown_.size(), size_t{1});
    QCOMPARE(shown_[0].caption, QStringLiteral("ЗЕЛ Анализатор ВПО v1.0"));
    QCOMPARE(shown_[0].text, QStringLiteral("Сбой обмена"));

    thrower.action = [] { throw std::out_of_range("index 4"); };
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(shown_.size(), size_t{2});
    QCOMPARE(shown_[1].text, QStringLiteral("index 4"));

    thrower.action = [] { throw 42; };  // not an exception class: empty text
    QEvent e3(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &e3);
    QCOMPARE(shown_.size(), size_t{3});
    QVERIFY(shown_[2].text.isEmpty());
    QCOMPARE(shown_[2].caption, QStringLiteral("ЗЕЛ Анализатор ВПО v1.0"));

    thrower.action = [] { throw vpo::Abort(); };  // the silent kind
    QEvent e4(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &e4);
    QCOMPARE(shown_.size(), size_t{3});

    // The program goes on: the next event is handled as usual.
    bool ran = false;
    thrower.action = [&] { ran = true; };
    QEvent e5(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &e5);
    QVERIFY(ran);

    // Handlers that Qt calls outside notify() report the same way.
    vpo::app::RunHandler(*fmain_, [] { throw vpo::RangeError("Range check error"); });
    QCOMPARE(shown_.size(), size_t{4});
    QCOMPARE(shown_[3].text, QStringLiteral("Range check error"));
    shown_.clear();
  }

  void startUpExceptionShowsTheBoxAndReturnsZero() {
    FreeWindows();
    FrontEndWithHook failing(App(), [](TFMain&, TFTest&) { throw vpo::Error("Ошибка запуска"); });
    QCOMPARE(vpo::app::RunProgram(failing), 0);
    QCOMPARE(shown_.size(), size_t{1});
    QCOMPARE(shown_[0].caption, QStringLiteral("ЗЕЛ Анализатор ВПО v1.0"));
    QCOMPARE(shown_[0].text, QStringLiteral("Ошибка запуска"));
    shown_.clear();
    FrontEndWithHook strange(App(), [](TFMain&, TFTest&) { throw "not an exception class"; });
    QCOMPARE(vpo::app::RunProgram(strange), 0);
    QCOMPARE(shown_.size(), size_t{1});
    QVERIFY(shown_[0].text.isEmpty());
    shown_.clear();
  }

  void closingTheMainWindowEndsTheProgramWhileFTestShows() {
    FreeWindows();
    bool ftestWasShown = false;
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::quit();
    });
    FrontEndWithHook frontEnd(App(), [&](TFMain& m, TFTest& t) {
      QTimer::singleShot(0, &m, [&] {
        m.Core().ApplicationEventsMessage(kHotKeyShowTest);
        ftestWasShown = t.isVisible();
        m.close();
      });
      guard.start(10000);
    });
    QCOMPARE(vpo::app::RunProgram(frontEnd), 0);
    QVERIFY(ftestWasShown);
    QVERIFY2(!timedOut, "the message loop did not end");
  }

  // The context menus of the port box's field and of the memo (Qt's
  // translation, qtbase_ru).
  void qtsOwnTextsAreRussian() {
    const QStringList expected{"&Отменить действие", "&Повторить действие", "&Вырезать",
                               "&Копировать",        "В&ставить",           "Удалить",
                               "Выделить всё"};
    const std::unique_ptr<QMenu> portMenu(fmain_->ComboBoxCOM()->lineEdit()->createStandardContextMenu());
    QCOMPARE(MenuTexts(portMenu.get()), expected);
    const std::unique_ptr<QMenu> memoMenu(ftest_->Memo2()->createStandardContextMenu());
    QVERIFY2(MenuTexts(memoMenu.get()).contains(QStringLiteral("&Копировать")),
             qPrintable(MenuTexts(memoMenu.get()).join(u',')));
  }
};

}  // namespace

std::unique_ptr<QObject> ProgramTest() {
  return std::make_unique<ProgramTestCase>();
}

}  // namespace vpo::shell_qt::test

#include "program_test.moc"
