#include "platform/display/qt/qttray.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include "platform/display/desktop.h"
#include "platform/display/qt/qticon.h"
#include "platform/user/winuser.h"

namespace {

// The stand-in window's client area: the icon with a margin.
constexpr int TrayWindowSize = 40;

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
    FIcon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (!(FData.uFlags & NIF_MESSAGE))
                         return;
                       UINT mouse = reason == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                    : reason == QSystemTrayIcon::Context   ? WM_RBUTTONUP
                                                                           : WM_LBUTTONUP;
                       PostMessageA(FData.hWnd, FData.uCallbackMessage, FData.uID, LPARAM(mouse));
                     });
    Update(data);
    FIcon->show();
  } else {
    FWindow = std::make_unique<TTrayWindow>(data);
    FWindow->show();
  }
}

TQtTrayIcon::~TQtTrayIcon() = default;

void TQtTrayIcon::Update(const NOTIFYICONDATAA& data) {
  FData = data;
  if (FIcon) {
    FIcon->setIcon(QtIcon(data.hIcon));
    FIcon->setToolTip(QString::fromStdString(TrayTip(data)));
  }
  if (FWindow)
    FWindow->Update(data);
}
