// The desktop portal's GlobalShortcuts over QtDBus. A session is created
// (CreateSession), the shortcut bound to it (BindShortcuts), and its presses
// arrive as Activated signals for that session. The two calls are portal
// requests: the method returns a request object at once, and the answer
// comes later as that object's Response signal, possibly after the user has
// been asked. The request object's path is predictable from a token that we
// choose, so the Response signal is subscribed to before the call is made: a
// portal that answers at once is not missed.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QRandomGenerator>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <utility>

#include "shell_qt/portal_shortcut.h"

namespace vpo::shell_qt::portal {

// One entry of BindShortcuts' list: a(sa{sv}).
struct ShortcutEntry {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutEntry& entry) {
  argument.beginStructure();
  argument << entry.id << entry.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutEntry& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.properties;
  argument.endStructure();
  return argument;
}

}  // namespace vpo::shell_qt::portal

Q_DECLARE_METATYPE(vpo::shell_qt::portal::ShortcutEntry)

namespace vpo::shell_qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// The first question goes to a portal that the bus may have to start first;
// beyond this the session is taken to have none.
constexpr int kProbeTimeoutMs = 5000;

using portal::ShortcutEntry;

QDBusConnection ConnectToBus(const QString& address) {
  if (address.isEmpty()) return QDBusConnection::sessionBus();
  static int connections = 0;
  return QDBusConnection::connectToBus(address, QStringLiteral("vpo-portal-%1").arg(++connections));
}

// A token for a request or session object: letters, digits and '_' only.
QString NewToken() {
  return QStringLiteral("vpo_%1").arg(QRandomGenerator::global()->generate());
}

}  // namespace

class PortalShortcutSession : public QObject {
  Q_OBJECT
 public:
  PortalShortcutSession(PortalShortcut& owner, PortalShortcut::Shortcut shortcut, const QString& busAddress)
      : owner_(owner), shortcut_(std::move(shortcut)), bus_(ConnectToBus(busAddress)) {
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
  }

  ~PortalShortcutSession() override {
    if (!bus_.isConnected()) return;
    // Closing the session releases the shortcut; an unanswered request is
    // withdrawn (the user may still be looking at its dialog).
    if (onResponse_)
      bus_.send(QDBusMessage::createMethodCall(kService, requestPath_, kRequestInterface, "Close"));
    if (!session_.isEmpty())
      bus_.send(QDBusMessage::createMethodCall(kService, session_, kSessionInterface, "Close"));
  }

  void Start() {
    if (!bus_.isConnected()) return Fail(QStringLiteral("no session bus: ") + bus_.lastError().message());
    // Whether the portal offers the interface at all: its version property.
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << kInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, kProbeTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      if (call->isError()) return Fail(call->error().name());
      CreateSession();
    });
  }

 private slots:
  void OnResponse(const QDBusMessage& message) {
    if (message.path() != requestPath_ || !onResponse_) return;
    const QList<QVariant> arguments = message.arguments();
    const uint code = arguments.value(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.value(1));
    std::function<void(const QVariantMap&)> then = std::exchange(onResponse_, nullptr);
    Unwatch();
    // 1: the user cancelled; 2: refused for another reason.
    if (code != 0) return Fail(QStringLiteral("the portal answered %1").arg(code));
    then(results);
  }

  void OnActivated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) return;
    if (arguments[0].value<QDBusObjectPath>().path() != session_ || arguments[1].toString() != shortcut_.id)
      return;
    emit owner_.Activated();
  }

 private:
  void CreateSession() {
    const QString token = NewToken();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CreateSession");
    call << QVariantMap{{"handle_token", token}, {"session_handle_token", NewToken()}};
    Request(call, token, [this](const QVariantMap& results) {
      // The portal documents a string here; older portals sent an object path.
      const QVariant handle = results.value("session_handle");
      session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                     ? handle.value<QDBusObjectPath>().path()
                     : handle.toString();
      if (session_.isEmpty()) return Fail(QStringLiteral("no session handle"));
      bus_.connect(kService, kPath, kInterface, "Activated", this, SLOT(OnActivated(QDBusMessage)));
      BindShortcuts();
    });
  }

  void BindShortcuts() {
    const QString token = NewToken();
    const QList<ShortcutEntry> shortcuts{
        {shortcut_.id,
         {{"description", shortcut_.description}, {"preferred_trigger", shortcut_.preferredTrigger}}}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "BindShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts)
         << QString()  // no parent window: the portal places its dialog itself
         << QVariantMap{{"handle_token", token}};
    Request(call, token, [this](const QVariantMap& results) {
      // The answer lists the shortcuts that are bound; ours must be among them.
      if (results.contains("shortcuts")) {
        const auto bound = qdbus_cast<QList<ShortcutEntry>>(results.value("shortcuts"));
        if (std::none_of(bound.begin(), bound.end(),
                         [this](const ShortcutEntry& e) { return e.id == shortcut_.id; }))
          return Fail(QStringLiteral("the shortcut was not bound"));
      }
      if (finished_) return;
      finished_ = true;
      emit owner_.Bound();
    });
  }

  // Makes a portal request: `then` gets the results of its successful Response.
  void Request(const QDBusMessage& call, const QString& token, std::function<void(const QVariantMap&)> then) {
    QString sender = bus_.baseService();  // ":1.42" -> "1_42"
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    const QString expected = kPath + QStringLiteral("/request/") + sender + u'/' + token;
    onResponse_ = std::move(then);
    Watch(expected);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, expected](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      if (requestPath_ != expected) return;  // answered already
      const QDBusPendingReply<QDBusObjectPath> reply = *w;
      if (reply.isError()) return Fail(reply.error().name());
      // A portal that predates predictable request paths names another one.
      if (reply.value().path() != expected) Watch(reply.value().path());
    });
  }

  void Watch(const QString& requestPath) {
    Unwatch();
    requestPath_ = requestPath;
    bus_.connect(kService, requestPath_, kRequestInterface, "Response", this, SLOT(OnResponse(QDBusMessage)));
  }

  void Unwatch() {
    if (requestPath_.isEmpty()) return;
    bus_.disconnect(kService, requestPath_, kRequestInterface, "Response", this,
                    SLOT(OnResponse(QDBusMessage)));
    requestPath_.clear();
  }

  void Fail(const QString& reason) {
    onResponse_ = nullptr;
    Unwatch();
    if (finished_) return;
    finished_ = true;
    emit owner_.Unavailable(reason);
  }

  PortalShortcut& owner_;
  const PortalShortcut::Shortcut shortcut_;
  QDBusConnection bus_;
  QString requestPath_;  // the request whose Response is awaited
  std::function<void(const QVariantMap&)> onResponse_;
  QString session_;
  bool finished_ = false;  // Bound or Unavailable has been emitted
};

PortalShortcut::PortalShortcut(Shortcut shortcut, QString busAddress, QObject* parent)
    : QObject(parent),
      impl_(std::make_unique<PortalShortcutSession>(*this, std::move(shortcut), busAddress)) {}

PortalShortcut::~PortalShortcut() = default;

void PortalShortcut::Start() {
  impl_->Start();
}

}  // namespace vpo::shell_qt

#include "portal_shortcut_dbus.moc"
