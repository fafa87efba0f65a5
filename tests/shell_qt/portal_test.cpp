// The desktop portal's global shortcuts, against a fake portal on a private
// session bus (a dbus-daemon of the test's own, private_bus.conf): the
// client's requests as the portal sees them, its answers in every order the
// protocol allows, the presses, the refusals, and the hot keys that the
// window offers through it. A real portal (KDE Plasma's) is not available
// here.
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/hot_keys.h"
#include "shell_qt/hotkey_fallback.h"
#include "shell_qt/portal_shortcut.h"

using vpo::shell_qt::HotKeyFallback;
using vpo::shell_qt::PortalShortcut;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

struct Shortcut {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& s) {
  argument.beginStructure();
  argument << s.id << s.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& s) {
  argument.beginStructure();
  argument >> s.id >> s.properties;
  argument.endStructure();
  return argument;
}

// How the fake portal behaves.
enum class Portal {
  Binds,               // binds whatever it is asked for
  BindsNoVersion,      // the portal runs, but without GlobalShortcuts (GNOME 43)
  RefusesSession,      // CreateSession answered with code 2
  UserCancels,         // BindShortcuts answered with code 1
  BindsSomethingElse,  // BindShortcuts succeeds, without the shortcut asked for
  RepliesLate,         // the method reply comes before the Response (the usual order)
};

// Answers as org.freedesktop.portal.Desktop at /org/freedesktop/portal/desktop
// and below; by default each Response signal is sent before the method's
// reply, the hardest order for a client.
class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(QDBusConnection bus, Portal behaviour) : bus_(bus), behaviour_(behaviour) {}

  QVariantMap sessionOptions;
  QString boundSession;
  QString parentWindow;
  QList<Shortcut> shortcuts;
  QStringList closed;  // object paths closed by the client
  const QString session = kPath + QStringLiteral("/session/client/s1");

  void Activate(const QString& sessionPath, const QString& id) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1234) << QVariantMap();
    bus_.send(signal);
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (member == "Get" && message.interface() == "org.freedesktop.DBus.Properties") {
      if (behaviour_ == Portal::BindsNoVersion || args.value(0).toString() != kInterface) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                 QStringLiteral("No such interface")));
      } else {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
      }
      return true;
    }
    if (member == "CreateSession") {
      sessionOptions = qdbus_cast<QVariantMap>(args.value(0));
      Answer(message, sessionOptions, behaviour_ == Portal::RefusesSession ? 2 : 0,
             {{"session_handle", session}});
      return true;
    }
    if (member == "BindShortcuts") {
      boundSession = args.value(0).value<QDBusObjectPath>().path();
      shortcuts = qdbus_cast<QList<Shortcut>>(args.value(1));
      parentWindow = args.value(2).toString();
      QList<Shortcut> bound = shortcuts;
      if (behaviour_ == Portal::BindsSomethingElse) bound = {{QStringLiteral("other"), {}}};
      for (Shortcut& s : bound) s.properties = {{"trigger_description", QStringLiteral("Ctrl+Alt+R")}};
      Answer(message, qdbus_cast<QVariantMap>(args.value(3)), behaviour_ == Portal::UserCancels ? 1 : 0,
             {{"shortcuts", QVariant::fromValue(bound)}});
      return true;
    }
    if (member == "Close") {
      closed << message.path();
      connection.send(message.createReply());
      return true;
    }
    return false;
  }

 private:
  void Answer(const QDBusMessage& call, const QVariantMap& options, uint code, const QVariantMap& results) {
    QString sender = call.service().mid(1);
    sender.replace(u'.', u'_');
    const QString request = kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
    QDBusMessage response = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
    response << code << results;
    const QDBusMessage reply = call.createReply(QVariant::fromValue(QDBusObjectPath(request)));
    if (behaviour_ == Portal::RepliesLate) {
      bus_.send(reply);
      bus_.send(response);
    } else {
      bus_.send(response);
      bus_.send(reply);
    }
  }

  QDBusConnection bus_;
  Portal behaviour_;
};

}  // namespace

Q_DECLARE_METATYPE(Shortcut)

class PortalTest : public QObject {
  Q_OBJECT

 private:
  QProcess daemon_;
  QString address_;
  int connections_ = 0;
  std::unique_ptr<FakePortal> fake_;
  QString fakeName_;

  // Puts a fake portal on the bus (a connection of its own, as a separate
  // process would have).
  FakePortal& StartFake(Portal behaviour) {
    fakeName_ = QStringLiteral("fake-portal-%1").arg(++connections_);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, fakeName_);
    fake_ = std::make_unique<FakePortal>(bus, behaviour);
    bus.registerVirtualObject(kPath, fake_.get(), QDBusConnection::SubPath);
    bus.registerService(kService);
    return *fake_;
  }

  static PortalShortcut::Shortcut Diagnostics() {
    return {QStringLiteral("show-diagnostics"), QStringLiteral("Открыть окно диагностики"),
            QStringLiteral("CTRL+ALT+r")};
  }

 private slots:
  void initTestCase() {
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=" VPO_PRIVATE_BUS_CONF), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    QVERIFY2(daemon_.waitForStarted(), "dbus-daemon did not start");
    while (!daemon_.canReadLine()) QVERIFY2(daemon_.waitForReadyRead(10000), "no address from dbus-daemon");
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }

  void cleanupTestCase() {
    daemon_.kill();
    daemon_.waitForFinished();
  }

  void cleanup() {
    if (!fakeName_.isEmpty()) {
      QDBusConnection(fakeName_).unregisterService(kService);
      QDBusConnection(fakeName_).unregisterObject(kPath, QDBusConnection::UnregisterTree);
      QDBusConnection::disconnectFromBus(fakeName_);
      fakeName_.clear();
    }
    fake_.reset();
  }

  void bindsTheShortcutAndPassesOnItsPresses_data() {
    QTest::addColumn<int>("behaviour");
    QTest::newRow("response before the reply") << int(Portal::Binds);
    QTest::newRow("response after the reply") << int(Portal::RepliesLate);
  }

  void bindsTheShortcutAndPassesOnItsPresses() {
    QFETCH(int, behaviour);
    FakePortal& portal = StartFake(static_cast<Portal>(behaviour));
    auto client = std::make_unique<PortalShortcut>(Diagnostics(), address_);
    QSignalSpy bound(client.get(), &PortalShortcut::Bound);
    QSignalSpy unavailable(client.get(), &PortalShortcut::Unavailable);
    QSignalSpy activated(client.get(), &PortalShortcut::Activated);
    client->Start();
    QTRY_COMPARE(bound.size(), 1);
    QCOMPARE(unavailable.size(), 0);

    // What the portal was asked.
    QVERIFY(!portal.sessionOptions.value("handle_token").toString().isEmpty());
    QVERIFY(!portal.sessionOptions.value("session_handle_token").toString().isEmpty());
    QCOMPARE(portal.boundSession, portal.session);
    QCOMPARE(portal.parentWindow, QString());
    QCOMPARE(portal.shortcuts.size(), 1);
    QCOMPARE(portal.shortcuts[0].id, QStringLiteral("show-diagnostics"));
    QCOMPARE(portal.shortcuts[0].properties.value("description").toString(),
             QStringLiteral("Открыть окно диагностики"));
    QCOMPARE(portal.shortcuts[0].properties.value("preferred_trigger").toString(),
             QStringLiteral("CTRL+ALT+r"));

    // Presses of this session's shortcut arrive; others' do not.
    portal.Activate(portal.session, QStringLiteral("show-diagnostics"));
    QTRY_COMPARE(activated.size(), 1);
    portal.Activate(portal.session + "x", QStringLiteral("show-diagnostics"));
    portal.Activate(portal.session, QStringLiteral("other"));
    portal.Activate(portal.session, QStringLiteral("show-diagnostics"));
    QTRY_COMPARE(activated.size(), 2);
    QTest::qWait(100);
    QCOMPARE(activated.size(), 2);

    // Going away closes the session, which releases the shortcut.
    client.reset();
    QTRY_COMPARE(portal.closed, QStringList{portal.session});
  }

  void saysUnavailableOnceWhenThereIsNoShortcut_data() {
    QTest::addColumn<int>("behaviour");  // -1: no portal at all on the bus
    QTest::addColumn<bool>("viaBus");    // false: no bus at all
    QTest::newRow("no session bus") << -1 << false;
    QTest::newRow("no portal on the bus") << -1 << true;
    QTest::newRow("portal without global shortcuts") << int(Portal::BindsNoVersion) << true;
    QTest::newRow("session refused") << int(Portal::RefusesSession) << true;
    QTest::newRow("user cancels") << int(Portal::UserCancels) << true;
    QTest::newRow("another shortcut bound") << int(Portal::BindsSomethingElse) << true;
  }

  void saysUnavailableOnceWhenThereIsNoShortcut() {
    QFETCH(int, behaviour);
    QFETCH(bool, viaBus);
    if (behaviour >= 0) StartFake(static_cast<Portal>(behaviour));
    PortalShortcut client(Diagnostics(),
                          viaBus ? address_ : QStringLiteral("unix:path=/nonexistent/vpo-bus"));
    QSignalSpy bound(&client, &PortalShortcut::Bound);
    QSignalSpy unavailable(&client, &PortalShortcut::Unavailable);
    client.Start();
    QTRY_COMPARE(unavailable.size(), 1);
    QTest::qWait(100);
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(bound.size(), 0);
  }

  // The window's fallback: only the hot key that does something is offered
  // to the portal (Alt+Enter is left alone), its presses reach the window as
  // that hot key, and the note about missing global keys comes only when
  // the portal fails.
  void theWindowOffersCtrlAltRToThePortal() {
    FakePortal& portal = StartFake(Portal::Binds);
    QWidget window;
    std::vector<int> pressed;
    int notes = 0;
    HotKeyFallback fallback(
        &window, [&](int id) { pressed.push_back(id); }, address_, [&] { ++notes; });
    QTRY_VERIFY(fallback.GloballyBound());
    QCOMPARE(portal.shortcuts.size(), 1);
    QCOMPARE(portal.shortcuts[0].properties.value("preferred_trigger").toString(),
             QStringLiteral("CTRL+ALT+r"));
    portal.Activate(portal.session, portal.shortcuts[0].id);
    QTRY_COMPARE(pressed, std::vector<int>{vpo::app::kHotKeyShowTest});
    QCOMPARE(notes, 0);
  }

  void theWindowNotesOnceThatThePortalRefused() {
    StartFake(Portal::UserCancels);
    QWidget window;
    int notes = 0;
    HotKeyFallback fallback(
        &window, [](int) {}, address_, [&] { ++notes; });
    QTRY_COMPARE(notes, 1);
    QVERIFY(!fallback.GloballyBound());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PortalTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "portal_test.moc"
