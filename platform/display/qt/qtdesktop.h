// The desktop on a real display, through Qt widgets: a native window per
// shown form, message boxes drawn by the platform, the notification-area
// icon, and Qt's event processing while the message loop waits.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/display/desktop.h"

class QObject;
class QSocketNotifier;
class QTimer;
class TQtTrayIcon;

class TQtDesktop : public TDesktop {
public:
  // Needs the Qt application (see OpenQtApplication).
  TQtDesktop();
  ~TQtDesktop() override;

  std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND hwnd, TWindowClient& client) override;
  TPoint ScreenSize() const override;
  // The geometry of each screen Qt knows, the primary first.
  std::vector<TRect> Monitors() const override;
  int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                 UINT flags) override;
  bool TrayIcon(DWORD operation, const NOTIFYICONDATAA& data) override;
  void Wait(int wakeFd, int timeoutMs) override;
  void HandlePending() override;

  // The icon of an owner window and id; nullptr when there is none.
  TQtTrayIcon* FindTrayIcon(HWND owner, UINT id) const;

private:
  // Holds the connections to the application's signals.
  std::unique_ptr<QObject> FContext;
  // What ends a wait: the wake-up descriptor, watched by a notifier made
  // for it once, or the time running out.
  std::unique_ptr<QSocketNotifier> FWake;
  std::unique_ptr<QTimer> FTimeout;
  bool FWoken = false;
  bool FTimedOut = false;
  std::map<std::pair<HWND, UINT>, std::unique_ptr<TQtTrayIcon>> FTrayIcons;
};

// Whether the Qt application can be had: the display the environment
// names can be reached, or the application is there already. False, with
// the reason, when not. Sure is set where that is known before Qt tries:
// the application is there, or the X display has answered.
bool CanOpenQtApplication(std::string& error, bool& sure);
// Connects to the display the environment names and makes the Qt
// application, once per process. False, with the reason, when the display
// cannot be reached.
bool OpenQtApplication(std::string& error);
// The Qt desktop for TARVOX_DESKTOP=qt, once CanOpenQtApplication has said
// yes.
std::unique_ptr<TDesktop> OpenQtDesktop();
