#include "platform/display/qt/qtdesktop.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/display/qt/qtaccess.h"
#include "platform/display/qt/qttray.h"
#include "platform/display/qt/qtwindow.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"

namespace {

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Qt ends the process when it cannot open the X display; ask first.
bool XDisplayReachable(std::string& error) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!reachable) {
    const char* display = std::getenv("DISPLAY");
    error = std::string("cannot open the display ") + (display ? display : "");
  }
  return reachable;
}

// Makes the Qt application unless it is there.
void MakeQtApplication() {
  if (QCoreApplication::instance())
    return;
  // The application lives as long as the process: windows and icons may
  // be taken down as late as the end of main. Its name, the program's,
  // is the class the desktop knows the windows by.
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  auto* app = new QApplication(argc, argv);
  app->setQuitOnLastWindowClosed(false);
  // Two clicks within half a second make a double click, as on Windows 95.
  app->setDoubleClickInterval(500);
}

} // namespace

bool CanOpenQtApplication(std::string& error, bool& sure) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(app)) {
      error = "Qt was started without its widgets";
      return false;
    }
    sure = true;
    return true;
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool x11 = platform && *platform ? std::string(platform).starts_with("xcb")
                                   : Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
  // Elsewhere (Wayland) only Qt finds out.
  if (!x11)
    return true;
  if (!XDisplayReachable(error))
    return false;
  sure = true;
  return true;
}

bool OpenQtApplication(std::string& error) {
  bool sure = false;
  if (!CanOpenQtApplication(error, sure))
    return false;
  MakeQtApplication();
  return true;
}

std::unique_ptr<TDesktop> OpenQtDesktop() {
  MakeQtApplication();
  return std::make_unique<TQtDesktop>();
}

TQtDesktop::TQtDesktop() : FContext(std::make_unique<QObject>()) {
  InstallWindowAccessibility();
  // The program as a whole becoming active or not reaches every top-level
  // window, as on Windows.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, FContext.get(),
                   [](Qt::ApplicationState state) {
                     WPARAM active = state == Qt::ApplicationActive ? TRUE : FALSE;
                     for (HWND w : TopLevelWindows())
                       PostMessageA(w, WM_ACTIVATEAPP, active, 0);
                   });
}

TQtDesktop::~TQtDesktop() = default;

std::unique_ptr<TNativeWindow> TQtDesktop::CreateNativeWindow(HWND hwnd, TWindowClient& client) {
  return std::make_unique<TQtNativeWindow>(hwnd, client);
}

TPoint TQtDesktop::ScreenSize() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return TDesktop::ScreenSize();
  return {screen->geometry().width(), screen->geometry().height()};
}

std::vector<TRect> TQtDesktop::Monitors() const {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary)
    return TDesktop::Monitors();
  std::vector<TRect> monitors;
  auto add = [&monitors](const QScreen* screen) {
    QRect g = screen->geometry();
    monitors.push_back(Bounds(g.x(), g.y(), g.width(), g.height()));
  };
  add(primary);
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != primary)
      add(screen);
  return monitors;
}

int TQtDesktop::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT flags) {
  // The user answers.
  return RunMessageBox(owner, text, caption, flags, 0);
}

bool TQtDesktop::TrayIcon(DWORD operation, const NOTIFYICONDATAA& data) {
  auto key = std::make_pair(data.hWnd, data.uID);
  auto it = FTrayIcons.find(key);
  switch (operation) {
  case NIM_ADD:
    if (it != FTrayIcons.end())
      return false;
    FTrayIcons[key] = std::make_unique<TQtTrayIcon>(data);
    return true;
  case NIM_MODIFY:
    if (it == FTrayIcons.end())
      return false;
    it->second->Update(data);
    return true;
  case NIM_DELETE:
    if (it == FTrayIcons.end())
      return false;
    FTrayIcons.erase(it);
    return true;
  default:
    return false;
  }
}

TQtTrayIcon* TQtDesktop::FindTrayIcon(HWND owner, UINT id) const {
  auto it = FTrayIcons.find({owner, id});
  return it == FTrayIcons.end() ? nullptr : it->second.get();
}

void TQtDesktop::HandlePending() {
  // Only the repaints the windows asked for: input and activation keep
  // their order with the messages they post, in Wait.
  TWindowWidget::SubmitRegions();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void TQtDesktop::Wait(int wakeFd, int timeoutMs) {
  // What the messages handled so far changed is repainted while Qt runs.
  TWindowWidget::SubmitRegions();
  // Qt's events are handled until the message queue has something (its
  // window input arrives there as posted messages) or the time is up. The
  // notifier stays on from one wait to the next, and empties the
  // descriptor whenever it finds it readable, so that a loop of Qt's own
  // does not find it readable for ever.
  if (!FWake || FWake->socket() != wakeFd) {
    FWake = std::make_unique<QSocketNotifier>(wakeFd, QSocketNotifier::Read);
    QObject::connect(FWake.get(), &QSocketNotifier::activated, FContext.get(), [this, wakeFd] {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
      FWoken = true;
    });
  }
  if (!FTimeout) {
    FTimeout = std::make_unique<QTimer>();
    FTimeout->setSingleShot(true);
    // Never early: the loop's timers are due when it ends.
    FTimeout->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimeout.get(), &QTimer::timeout, FContext.get(),
                     [this] { FTimedOut = true; });
  }
  FWoken = false;
  FTimedOut = false;
  if (timeoutMs == 0) {
    QCoreApplication::processEvents();
    return;
  }
  if (timeoutMs > 0)
    FTimeout->start(timeoutMs);
  while (!FWoken && !FTimedOut)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  FTimeout->stop();
}
