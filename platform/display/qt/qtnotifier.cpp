/*
 * Offers a notification-area icon on the session bus as a status notifier item and reports through
 * a handler when it starts or stops being shown. A thread makes the connection. From then on each
 * step follows from a reply: the object is registered, a name requested, the watcher's owner
 * found, the item registered there, and the watcher asked whether a host shows its items. An owner
 * change starts again at the registration, and FAttempt tells late replies from current ones.
 * Meanwhile the bus object answers property reads and clicks from its own locked copy of the
 * icon's data.
 */
#include "platform/display/qt/qtnotifier.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/user/icons.h"

namespace {

// This name serves twice: as the bus name to watch and as the interface of the watcher's methods
// and signals.
const QString WatcherService = "org.kde.StatusNotifierWatcher";
const QString WatcherPath = "/StatusNotifierWatcher";
const QString ItemInterface = "org.kde.StatusNotifierItem";
const QString ItemPath = "/StatusNotifierItem";
const QString Properties = "org.freedesktop.DBus.Properties";

// An image of the icon as the item hands it over: ARGB, 32 bits a pixel in
// network byte order.
struct TItemPixmap {
  int Width = 0;
  int Height = 0;
  QByteArray Bytes;
};
using TItemPixmaps = QList<TItemPixmap>;

// The fields stand in the order of the signature (sa(iiay)ss) that introspect declares; the
// operators below must keep to it.
struct TItemToolTip {
  QString IconName;
  TItemPixmaps Pixmaps;
  QString Title;
  QString Text;
};

} // namespace

// The macro specializes a Qt template, so it must stand at global scope, outside the unnamed
// namespace, and before the first QVariant::fromValue of these types.
Q_DECLARE_METATYPE(TItemPixmap)
Q_DECLARE_METATYPE(TItemToolTip)

namespace {

// Written as one structure of type (iiay). Without beginStructure and endStructure the three
// values would go out side by side and not match the declared type.
QDBusArgument& operator<<(QDBusArgument& out, const TItemPixmap& pixmap) {
  out.beginStructure();
  out << pixmap.Width << pixmap.Height << pixmap.Bytes;
  out.endStructure();
  return out;
}

// Nothing here reads a pixmap back, but qDBusRegisterMetaType needs both directions to compile.
const QDBusArgument& operator>>(const QDBusArgument& in, TItemPixmap& pixmap) {
  in.beginStructure();
  in >> pixmap.Width >> pixmap.Height >> pixmap.Bytes;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TItemToolTip& tip) {
  out.beginStructure();
  out << tip.IconName << tip.Pixmaps << tip.Title << tip.Text;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TItemToolTip& tip) {
  in.beginStructure();
  in >> tip.IconName >> tip.Pixmaps >> tip.Title >> tip.Text;
  in.endStructure();
  return in;
}

// The types must be registered before a reply carries them, so the item's constructor calls this
// before it connects. The static makes every later call do nothing.
void RegisterItemTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<TItemPixmap>();
    qDBusRegisterMetaType<TItemPixmaps>();
    qDBusRegisterMetaType<TItemToolTip>();
    return true;
  }();
  (void)registered;
}

// A handle without images gives an empty list, which still goes out as a valid IconPixmap. The
// images keep the order in which the icon holds them.
TItemPixmaps ItemPixmaps(HICON icon) {
  TItemPixmaps pixmaps;
  const std::vector<TIconImage>* images = IconImages(icon);
  if (!images)
    return pixmaps;
  for (const TIconImage& image : *images) {
    // An image whose pixels do not fill its square is left out, since the width and height sent
    // would not agree with the length of the bytes.
    if (image.Size <= 0 || image.Pixels.size() != size_t(image.Size) * size_t(image.Size))
      continue;
    TItemPixmap pixmap{image.Size, image.Size, QByteArray()};
    pixmap.Bytes.reserve(int(image.Pixels.size() * 4));
    // Shifting takes the highest byte first whatever the machine's own byte order: 0x80FF2010 is
    // appended as 80, FF, 20, 10. A 16 × 16 image thus makes 1024 bytes.
    for (uint32_t argb : image.Pixels)
      for (int shift : {24, 16, 8, 0})
        pixmap.Bytes.append(char((argb >> shift) & 0xFF));
    pixmaps.append(pixmap);
  }
  return pixmaps;
}

// Whether the session has a bus: named by DBUS_SESSION_BUS_ADDRESS, or the
// user's bus in XDG_RUNTIME_DIR. Without one no bus is started for the
// icon (as D-Bus would try to).
bool SessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address)
    return true;
  // The variable alone is not enough here: the file "bus" in that directory must exist and be a
  // socket.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
         S_ISSOCK(st.st_mode);
}

// Only builds the message. The caller appends the arguments in the order the method expects, and
// chooses how to send it.
QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& method) {
  return QDBusMessage::createMethodCall(service, path, interface, method);
}

QDBusMessage BusCall(const QString& method) {
  return Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
}

} // namespace

// The item's object on the bus. The bus may call it on a thread of its
// own: what it reads of the icon is kept under a lock, and what it hands on
// only posts.
class TNotifierObject : public QDBusVirtualObject {
public:
  TNotifierObject(const NOTIFYICONDATAA& data, TStatusNotifierItem::TRequestHandler onRequest)
      : FData(data), FOnRequest(std::move(onRequest)) {}

  // Data and Update take the same lock, so a request on the bus's thread gets the old data or the
  // new, never a mixture.
  void Update(const NOTIFYICONDATAA& data) {
    std::lock_guard<std::mutex> lock(FLock);
    FData = data;
  }

  QString introspect(const QString&) const override {
    // No Menu: the item has none, and a host that finds none asks the item
    // through ContextMenu.
    return "<interface name=\"org.kde.StatusNotifierItem\">"
           "<property name=\"Category\" type=\"s\" access=\"read\"/>"
           "<property name=\"Id\" type=\"s\" access=\"read\"/>"
           "<property name=\"Title\" type=\"s\" access=\"read\"/>"
           "<property name=\"Status\" type=\"s\" access=\"read\"/>"
           "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
           "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
           "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
           "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
           "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
           "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
           "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
           "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
           "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
           "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
           "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
           "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
           "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
           "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
           "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
           "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
           "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
           "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
           "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/>"
           "<signal name=\"NewToolTip\"/>"
           "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
           "</interface>";
  }

  // Returns true once a reply has been sent, and false to leave the message to Qt. Property reads
  // come first, as they arrive under the Properties interface and not the item's own.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QDBusConnection bus = connection;
    const QString& member = message.member();
    if (message.interface() == Properties) {
      // The first argument names the interface whose properties are wanted. A missing argument
      // reads as an empty string and counts as the item's interface.
      QString interface = message.arguments().value(0).toString();
      if (interface != ItemInterface && !interface.isEmpty())
        return false;
      if (member == "GetAll") {
        bus.send(message.createReply(QVariant(AllProperties())));
        return true;
      }
      if (member == "Get") {
        QVariantMap all = AllProperties();
        QString name = message.arguments().value(1).toString();
        auto it = all.find(name);
        if (it == all.end()) {
          // Menu among them: the item has none.
          bus.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownProperty",
                                            "no property " + name));
          return true;
        }
        // Get is defined to return a variant, so the value is wrapped in a QDBusVariant; bare, it
        // would go out under its own type.
        bus.send(message.createReply(QVariant::fromValue(QDBusVariant(it.value()))));
        return true;
      }
      return false;
    }
    // D-Bus lets a method call leave out its interface; such a call is matched by its member name
    // alone.
    if (message.interface() != ItemInterface && !message.interface().isEmpty())
      return false;
    static const std::pair<const char*, TStatusNotifierItem::TRequest> requests[] = {
        {"Activate", TStatusNotifierItem::TRequest::Activate},
        {"SecondaryActivate", TStatusNotifierItem::TRequest::SecondaryActivate},
        {"ContextMenu", TStatusNotifierItem::TRequest::ContextMenu}};
    for (const auto& [name, request] : requests) {
      if (member == name) {
        // The reply goes first, so that the host does not wait for what the handler does. The
        // position in the call's arguments is not handed on.
        bus.send(message.createReply());
        FOnRequest(request, Data());
        return true;
      }
    }
    // Answered and otherwise ignored, so that a host sending these gets no error.
    if (member == "Scroll" || member == "ProvideXdgActivationToken") {
      bus.send(message.createReply());
      return true;
    }
    return false;
  }

private:
  // Hands out a copy, so that the lock is free again before the handler runs or the pixmaps are
  // built.
  NOTIFYICONDATAA Data() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FData;
  }

  // Built afresh for each request from one copy of the data, so that the title, the tooltip and
  // the pixmaps belong to the same state of the icon.
  QVariantMap AllProperties() const {
    NOTIFYICONDATAA data = Data();
    QString tip = QString::fromStdString(TrayTip(data));
    TItemPixmaps pixmaps = ItemPixmaps(data.hIcon);
    return {{"Category", "ApplicationStatus"},
            {"Id", QCoreApplication::applicationName()},
            {"Title", tip},
            {"Status", "Active"},
            {"WindowId", 0},
            {"IconName", ""},
            {"IconPixmap", QVariant::fromValue(pixmaps)},
            {"OverlayIconName", ""},
            {"OverlayIconPixmap", QVariant::fromValue(TItemPixmaps())},
            {"AttentionIconName", ""},
            {"AttentionIconPixmap", QVariant::fromValue(TItemPixmaps())},
            {"AttentionMovieName", ""},
            {"ToolTip", QVariant::fromValue(TItemToolTip{"", pixmaps, tip, ""})},
            {"ItemIsMenu", false}};
  }

  // Guards FData alone; mutable, because the const readers lock it too. FOnRequest is set in the
  // constructor and not changed afterwards.
  mutable std::mutex FLock;
  NOTIFYICONDATAA FData;
  TStatusNotifierItem::TRequestHandler FOnRequest;
};

// FSelf is a shared cell holding the item's address. The thread and the call it queues keep the
// cell alive, and the destructor empties it, so they can tell whether the item still exists.
TStatusNotifierItem::TStatusNotifierItem(const NOTIFYICONDATAA& data, TShownHandler onShown,
                                         TRequestHandler onRequest)
    : FOnShown(std::move(onShown)),
      FObject(std::make_unique<TNotifierObject>(data, std::move(onRequest))),
      FSelf(std::make_shared<TStatusNotifierItem*>(this)) {
  RegisterItemTypes();
  if (!SessionBusNamed())
    return;
  // Connecting waits for the bus; the user-interface thread does not.
  FConnecting = std::thread([self = FSelf] {
    // The first use of sessionBus makes the connection; the later calls in the other methods get
    // the same one without waiting.
    bool connected = QDBusConnection::sessionBus().isConnected();
    // Queued to the application object rather than to the item, which may be gone when the call
    // runs. Connected then runs on the application's thread.
    QMetaObject::invokeMethod(
        qApp,
        [self, connected] {
          if (*self && connected)
            (*self)->Connected();
        },
        Qt::QueuedConnection);
  });
}

// The cell is emptied first, so that a Connected call still queued does nothing. Only then is the
// thread joined and the item withdrawn from the bus.
TStatusNotifierItem::~TStatusNotifierItem() {
  *FSelf = nullptr;
  // The bus daemon answers a connection at once; the connection must not
  // outlive the program's Qt.
  if (FConnecting.joinable())
    FConnecting.join();
  if (!FConnected)
    return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object must leave the bus before FObject is freed with the other members, or a later call
  // would reach a dead object.
  bus.unregisterObject(ItemPath);
  // The watcher drops the item when its name goes.
  if (!FService.isEmpty() && FService != bus.baseService()) {
    // Only a name the item requested is given back; the connection's own name cannot be released.
    // Nothing waits for the answer.
    QDBusMessage release = BusCall("ReleaseName");
    release << FService;
    bus.call(release, QDBus::NoBlock);
  }
}

// The data is stored even before there is a connection, so that the first host to ask gets the
// latest.
void TStatusNotifierItem::Update(const NOTIFYICONDATAA& data) {
  FObject->Update(data);
  if (!FConnected)
    return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The signals carry no values: a host reads the properties again, which is why the new data must
  // be in place before they are sent.
  for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"})
    bus.send(QDBusMessage::createSignal(ItemPath, ItemInterface, signal));
}

void TStatusNotifierItem::Connected() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The path can hold one object per connection. If it is taken, FConnected is not set, and the
  // destructor leaves the other object registered.
  if (!bus.registerVirtualObject(ItemPath, FObject.get()))
    return;
  FConnected = true;
  static unsigned items = 0;
  // The counter never goes back, so each item of the process gets a name of its own: for process
  // 1234, names ending in 1234-1, then 1234-2.
  FService = QString("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(++items);
  QDBusMessage request = BusCall("RequestName");
  request << FService << 4u; // DBUS_NAME_FLAG_DO_NOT_QUEUE
  // The item is both the parent of the pending call and the context of its connection, so no reply
  // reaches an item already destroyed. The other calls below do the same.
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(request), this);
  connect(call, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* call) { NameRequested(call); });
}

void TStatusNotifierItem::NameRequested(QDBusPendingCallWatcher* call) {
  // Deleted later, since this runs inside a signal of that very object.
  call->deleteLater();
  QDBusPendingReply<uint> reply = *call;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // 1: the name is ours. Else the item goes by the connection's own name.
  if (reply.isError() || reply.value() != 1)
    FService = bus.baseService();
  // The watch is set up before the present owner is asked for, so that a watcher starting in
  // between is not missed.
  FWatcherWatch = std::make_unique<QDBusServiceWatcher>(WatcherService, bus,
                                                        QDBusServiceWatcher::WatchForOwnerChange);
  connect(FWatcherWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
          &TStatusNotifierItem::WatcherOwnerChanged);
  // From whatever sender: naming the watcher's service would make the
  // connection look up its owner, and wait for the answer.
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    bus.connect("", WatcherPath, WatcherService, signal, this, SLOT(HostsChanged()));
  bus.connect("", WatcherPath, Properties, "PropertiesChanged", this, SLOT(HostsChanged()));

  // The watch reports changes only, so a watcher already running has to be asked for. With none
  // running the reply is an error, and the item waits for the watch.
  QDBusMessage owner = BusCall("GetNameOwner");
  owner << WatcherService;
  auto* ask = new QDBusPendingCallWatcher(bus.asyncCall(owner), this);
  connect(ask, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* ask) {
    ask->deleteLater();
    QDBusPendingReply<QString> reply = *ask;
    // An owner change seen meanwhile is newer.
    if (!reply.isError() && FWatcherOwner.isEmpty() && FAttempt == 0)
      WatcherOwnerChanged(WatcherService, "", reply.value());
  });
}

// A new watcher knows nothing of the item, so all that was learned from the old one is dropped. An
// empty owner means the watcher has gone, and the item stays hidden until another comes.
void TStatusNotifierItem::WatcherOwnerChanged(const QString&, const QString&,
                                              const QString& newOwner) {
  FWatcherOwner = newOwner;
  FRegistered = false;
  SetShown(false);
  // Must come before Register, which remembers the number. If a reply to attempt 1 is outstanding
  // while the watcher restarts, its leaving makes this 2 and its return 3, and the late reply is
  // ignored.
  ++FAttempt;
  if (!FWatcherOwner.isEmpty())
    Register();
}

void TStatusNotifierItem::Register() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Addressed to the owner found, not to the well-known name, so that the call cannot reach a
  // successor under the old attempt.
  QDBusMessage registration =
      Call(FWatcherOwner, WatcherPath, WatcherService, "RegisterStatusNotifierItem");
  registration << FService;
  unsigned attempt = FAttempt;
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(registration), this);
  connect(call, &QDBusPendingCallWatcher::finished, this,
          [this, attempt](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            // After an error the item stays unregistered and hidden; the next try comes with the
            // next change of owner.
            if (attempt != FAttempt || call->isError())
              return;
            FRegistered = true;
            AskForHost();
          });
}

// Connected by name through SLOT, so renaming it or changing its parameters breaks the connection
// at run time, not when compiling. Before registration there is nothing to ask, as the
// registration's reply asks anyway.
void TStatusNotifierItem::HostsChanged() {
  if (FRegistered)
    AskForHost();
}

void TStatusNotifierItem::AskForHost() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage get = Call(FWatcherOwner, WatcherPath, Properties, "Get");
  get << WatcherService << QString("IsStatusNotifierHostRegistered");
  unsigned attempt = FAttempt;
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
  connect(call, &QDBusPendingCallWatcher::finished, this,
          [this, attempt](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (attempt != FAttempt)
              return;
            QDBusPendingReply<QDBusVariant> reply = *call;
            // A watcher that does not say is taken at its word that it shows
            // the items it registers.
            bool host = reply.isError() || reply.value().variant().toBool();
            // Being registered is not enough to be seen: a watcher may run with no host to draw
            // its items.
            SetShown(FRegistered && host);
          });
}

// The handler hears of changes only, not of each answer. FShown is set before the call, so that a
// handler leading back here with the same value ends at the check.
void TStatusNotifierItem::SetShown(bool shown) {
  if (shown == FShown)
    return;
  FShown = shown;
  FOnShown(shown);
}
