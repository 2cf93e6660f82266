#include "platform/display/qt/qttray.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/display/desktop.h"
#include "platform/display/qt/qticon.h"
#include "platform/display/qt/qtnotifier.h"
#include "platform/display/qt/qtxembed.h"
#include "platform/user/winuser.h"
#include "platform/win/trace.h"

namespace {

// The icon window's client area: the icon with a margin.
constexpr int TrayWindowSize = 40;
// An icon's size in a system tray.
constexpr int DockedSize = 22;

const char* PlaceName(TQtTrayIcon::TPlace place) {
  switch (place) {
  case TQtTrayIcon::TPlace::Host:
    return "host";
  case TQtTrayIcon::TPlace::SystemTray:
    return "systemtray";
  default:
    return "window";
  }
}

} // namespace

TTrayIconWidget::TTrayIconWidget(const NOTIFYICONDATAA& data) : FData(data) {
  Update(data);
}

void TTrayIconWidget::Update(const NOTIFYICONDATAA& data) {
  FData = data;
  QString tip = QString::fromStdString(TrayTip(data));
  setWindowTitle(tip);
  setToolTip(tip);
  FIcon = QtIcon(data.hIcon);
  setWindowIcon(FIcon);
  update();
}

void TTrayIconWidget::SetBackground(const QPixmap& shown) {
  FShown = shown;
  update();
}

void TTrayIconWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!FShown.isNull())
    painter.drawPixmap(0, 0, FShown);
  else if (FBackground.isValid())
    painter.fillRect(rect(), FBackground);
  // The icon at its own size where it fits (32 pixels with a margin on the
  // icon window), else scaled into the place a tray gives it.
  int side = std::min(width(), height());
  int size = side >= 36 ? 32 : side;
  QPixmap pixmap = FIcon.pixmap(size, size);
  if (pixmap.width() != size)
    pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  painter.drawPixmap((width() - pixmap.width()) / 2, (height() - pixmap.height()) / 2, pixmap);
}

void TTrayIconWidget::Post(std::initializer_list<UINT> mouseMessages) {
  PostTrayMouse(FData, mouseMessages);
}

void TTrayIconWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Post({WM_LBUTTONDOWN});
  else if (event->button() == Qt::RightButton)
    Post({WM_RBUTTONDOWN});
}

void TTrayIconWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Post({WM_LBUTTONUP});
  else if (event->button() == Qt::RightButton)
    Post({WM_RBUTTONUP});
}

void TTrayIconWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Post({WM_LBUTTONDBLCLK});
  else if (event->button() == Qt::RightButton)
    Post({WM_RBUTTONDBLCLK});
}

TTrayWindow::TTrayWindow(const NOTIFYICONDATAA& data) : TTrayIconWidget(data) {
  // No frame: a compositor's title bar would not fit over the icon.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(TrayWindowSize, TrayWindowSize);
  // Where a notification area would be: the bottom right of the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.right() - TrayWindowSize - 8, area.bottom() - TrayWindowSize - 32);
  }
}

void TTrayWindow::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::PushButton;
  node.Name = windowTitle().toStdString();
  node.Action = "press";
}

void TTrayWindow::AccessibleAction() {
  Post(TrayDoubleClick);
}

void TTrayWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
}

void TTrayWindow::keyPressEvent(QKeyEvent* event) {
  Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  int key = event->key();
  if (event->isAutoRepeat()) {
    event->ignore();
    return;
  }
  if (modifiers == Qt::NoModifier &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
    Post(TrayDoubleClick);
  else if ((modifiers == Qt::ShiftModifier && key == Qt::Key_F10) ||
           (modifiers == Qt::NoModifier && key == Qt::Key_Menu))
    Post(TrayRightClick);
  else
    event->ignore();
}

TQtTrayIcon::TQtTrayIcon(const NOTIFYICONDATAA& data) : FData(data) {
  // The icon is on its window until a notification area takes it.
  FWindow = std::make_unique<TTrayWindow>(data);
  FTray = std::make_unique<TXEmbedTray>([this] {
    // A tray that went took the icon's window with it; one that came takes
    // a new one.
    FDocked.reset();
    Place();
  });
  FItem = std::make_unique<TStatusNotifierItem>(
      data, [this](bool) { Place(); },
      [](TStatusNotifierItem::TRequest request, const NOTIFYICONDATAA& icon) {
        switch (request) {
        case TStatusNotifierItem::TRequest::Activate:
          // The click that opens things on that desktop: the double click
          // that opens the program from its icon.
          PostTrayMouse(icon, TrayDoubleClick);
          break;
        case TStatusNotifierItem::TRequest::ContextMenu:
          PostTrayMouse(icon, TrayRightClick);
          break;
        case TStatusNotifierItem::TRequest::SecondaryActivate:
          PostTrayMouse(icon, TrayMiddleClick);
          break;
        }
      });
  FPlace = TPlace::Host; // so that the first placing is told
  Place();
}

TQtTrayIcon::~TQtTrayIcon() = default;

TTrayWindow* TQtTrayIcon::Window() const {
  return FPlace == TPlace::Window ? FWindow.get() : nullptr;
}

void TQtTrayIcon::Place() {
  TPlace place = FItem->Shown()       ? TPlace::Host
                 : FTray->Available() ? TPlace::SystemTray
                                      : TPlace::Window;
  if (place != TPlace::SystemTray)
    FDocked.reset();
  else if (!FDocked) {
    FDocked = std::make_unique<TTrayIconWidget>(FData);
    FDocked->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The size trays start an icon at, and the least they give it.
    FDocked->setMinimumSize(DockedSize, DockedSize);
    FDocked->resize(DockedSize, DockedSize);
    // Under the icon: the tray's own background, blended by the tray where
    // it takes translucent windows, else as the tray shows it there.
    FDocked->SetBackground(QColor());
    if (FTray->TakesAlpha())
      FDocked->setAttribute(Qt::WA_TranslucentBackground);
    FTray->Dock(*FDocked,
                [docked = FDocked.get()](const QPixmap& shown) { docked->SetBackground(shown); });
  }
  if (place == TPlace::Window)
    FWindow->show();
  else
    FWindow->hide();
  if (place == FPlace)
    return;
  FPlace = place;
  Trace::Event("trayicon-shown",
               {Trace::Number("id", FData.uID), Trace::Text("in", PlaceName(place))});
}

void TQtTrayIcon::Update(const NOTIFYICONDATAA& data) {
  FData = data;
  FWindow->Update(data);
  if (FDocked)
    FDocked->Update(data);
  FItem->Update(data);
}
