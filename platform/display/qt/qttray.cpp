#include "platform/display/qt/qttray.h"

#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <vector>

#include "platform/display/desktop.h"
#include "platform/display/qt/qticon.h"
#include "platform/user/winuser.h"

namespace {

// The stand-in window's client area: the icon with a margin.
constexpr int TrayWindowSize = 40;

// Whether the session has a host of StatusNotifierItems, the icons of KDE
// Plasma, of GNOME with the AppIndicator extension and of most Wayland
// desktops.
bool StatusNotifierHostRuns() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return false;
  QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", bus);
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

TTrayWindow::TTrayWindow(const NOTIFYICONDATAA& data) : FData(data) {
  setFixedSize(TrayWindowSize, TrayWindowSize);
  Update(data);
  // Where a notification area would be: the bottom right of the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.right() - TrayWindowSize - 8, area.bottom() - TrayWindowSize - 32);
  }
}

void TTrayWindow::Update(const NOTIFYICONDATAA& data) {
  FData = data;
  QString tip = QString::fromStdString(TrayTip(data));
  setWindowTitle(tip);
  setToolTip(tip);
  setWindowIcon(QtIcon(data.hIcon));
  update();
}

void TTrayWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
  QPixmap pixmap = QtIcon(FData.hIcon).pixmap(32, 32);
  painter.drawPixmap((width() - pixmap.width()) / 2, (height() - pixmap.height()) / 2, pixmap);
}

void TTrayWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
}

void TTrayWindow::Post(UINT mouseMessage) {
  if (FData.uFlags & NIF_MESSAGE)
    PostMessageA(FData.hWnd, FData.uCallbackMessage, FData.uID, LPARAM(mouseMessage));
}

void TTrayWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Post(WM_LBUTTONDOWN);
  else if (event->button() == Qt::RightButton)
    Post(WM_RBUTTONDOWN);
}

void TTrayWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Post(WM_LBUTTONUP);
  else if (event->button() == Qt::RightButton)
    Post(WM_RBUTTONUP);
}

void TTrayWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Post(WM_LBUTTONDBLCLK);
  else if (event->button() == Qt::RightButton)
    Post(WM_RBUTTONDBLCLK);
}

TQtTrayIcon::TQtTrayIcon(const NOTIFYICONDATAA& data) : FData(data) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    // Qt shows the icon through a StatusNotifierItem host whenever one runs
    // (asked as it asks), else in an XEmbed notification area.
    FStatusNotifier = StatusNotifierHostRuns();
    FIcon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
    Update(data);
    FIcon->show();
  } else {
    FWindow = std::make_unique<TTrayWindow>(data);
    FWindow->show();
  }
}

TQtTrayIcon::~TQtTrayIcon() = default;

void TQtTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (!(FData.uFlags & NIF_MESSAGE))
    return;
  std::vector<UINT> mouse;
  switch (reason) {
  case QSystemTrayIcon::Trigger:
    // A host of StatusNotifierItems activates the item on the click its
    // desktop opens things with, and never reports a double click: its
    // activation is the double click that opens a program from the icon.
    if (FStatusNotifier)
      mouse = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    else
      mouse = {WM_LBUTTONDOWN, WM_LBUTTONUP};
    break;
  case QSystemTrayIcon::DoubleClick:
    mouse = {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    break;
  case QSystemTrayIcon::Context:
    mouse = {WM_RBUTTONDOWN, WM_RBUTTONUP};
    break;
  case QSystemTrayIcon::MiddleClick:
    mouse = {WM_MBUTTONDOWN, WM_MBUTTONUP};
    break;
  default:
    break;
  }
  for (UINT message : mouse)
    PostMessageA(FData.hWnd, FData.uCallbackMessage, FData.uID, LPARAM(message));
}

void TQtTrayIcon::Update(const NOTIFYICONDATAA& data) {
  FData = data;
  if (FIcon) {
    FIcon->setIcon(QtIcon(data.hIcon));
    FIcon->setToolTip(QString::fromStdString(TrayTip(data)));
  }
  if (FWindow)
    FWindow->Update(data);
}
