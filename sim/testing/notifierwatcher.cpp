// A StatusNotifierWatcher on the session bus, with a host registered: what
// a desktop whose icons are StatusNotifierItems runs (KDE Plasma, GNOME
// with the AppIndicator extension). Programs register their items with it;
// "RegisteredStatusNotifierItems" lists them, so that a test can find an
// item and activate it as the host would. It serves until it is ended.
// Silent, it owns the watcher's name and never answers, as a hung desktop
// does.
//
//   tarvox_notifierwatcher [--silent]    # DBUS_SESSION_BUS_ADDRESS names the bus
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <cstdio>
#include <string>

namespace {

const QString Watcher = "org.kde.StatusNotifierWatcher";
const QString Properties = "org.freedesktop.DBus.Properties";

class TWatcher : public QDBusVirtualObject {
public:
  explicit TWatcher(bool silent) : Silent(silent) {}

  QString introspect(const QString&) const override {
    return "<interface name=\"org.kde.StatusNotifierWatcher\">"
           "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
           "direction=\"in\"/></method>"
           "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
           "direction=\"in\"/></method>"
           "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
           "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
           "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
           "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
           "</interface>";
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QDBusConnection bus = connection;
    if (Silent)
      return true; // taken, and never answered
    if (message.interface() == Watcher && message.member() == "RegisterStatusNotifierItem") {
      // An item names its service, or only its path on the caller's.
      QString item = message.arguments().value(0).toString();
      if (item.startsWith('/'))
        item = message.service() + item;
      Items << item;
      bus.send(message.createReply());
      QDBusMessage registered = QDBusMessage::createSignal("/StatusNotifierWatcher", Watcher,
                                                           "StatusNotifierItemRegistered");
      registered << item;
      bus.send(registered);
      return true;
    }
    if (message.interface() == Watcher && message.member() == "RegisterStatusNotifierHost") {
      bus.send(message.createReply());
      return true;
    }
    if (message.interface() == Properties && message.member() == "Get") {
      QString name = message.arguments().value(1).toString();
      QVariant value = name == "RegisteredStatusNotifierItems"    ? QVariant(Items)
                       : name == "IsStatusNotifierHostRegistered" ? QVariant(true)
                       : name == "ProtocolVersion"                ? QVariant(0)
                                                                  : QVariant();
      if (!value.isValid())
        return false;
      bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    return false;
  }

private:
  bool Silent;
  QStringList Items;
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool silent = argc == 2 && std::string(argv[1]) == "--silent";
  if (argc > 2 || (argc == 2 && !silent)) {
    std::fprintf(stderr, "usage: tarvox_notifierwatcher [--silent]\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  TWatcher watcher(silent);
  if (!bus.isConnected() || !bus.registerVirtualObject("/StatusNotifierWatcher", &watcher) ||
      !bus.registerService(Watcher)) {
    std::fprintf(stderr, "tarvox_notifierwatcher: cannot serve on the session bus\n");
    return 1;
  }
  return app.exec();
}
