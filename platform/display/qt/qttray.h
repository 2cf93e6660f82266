// The notification-area icon on the Qt desktop: a real one where the
// desktop has a notification area, else a small window of the platform's
// own that holds the icon. Either posts the owner window's callback
// message with the mouse messages in lParam that Windows would post for
// what the user did: a click, a double click, the right or the middle
// button. A desktop that shows the icon through a StatusNotifierItem host
// reports only the item's activation (the click that opens things there),
// its secondary activation (the middle button) and its context menu (the
// right button); the activation comes as a double click.
#pragma once

#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>

#include "platform/user/shellapi.h"

// The window that stands in for a notification area: the icon on a small
// window captioned with the tip.
class TTrayWindow : public QWidget {
public:
  explicit TTrayWindow(const NOTIFYICONDATAA& data);
  void Update(const NOTIFYICONDATAA& data);

protected:
  void paintEvent(QPaintEvent* event) override;
  // The window stays while the icon is there: closing it would leave the
  // program out of reach.
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void Post(UINT mouseMessage);

  NOTIFYICONDATAA FData;
};

class TQtTrayIcon {
public:
  // Uses the notification area when the desktop has one.
  explicit TQtTrayIcon(const NOTIFYICONDATAA& data);
  ~TQtTrayIcon();
  void Update(const NOTIFYICONDATAA& data);
  // The stand-in window, when there is no notification area.
  TTrayWindow* Window() const { return FWindow.get(); }

private:
  void Activated(QSystemTrayIcon::ActivationReason reason);

  NOTIFYICONDATAA FData;
  // The icon is an item of a StatusNotifierItem host.
  bool FStatusNotifier = false;
  std::unique_ptr<QSystemTrayIcon> FIcon;
  std::unique_ptr<TTrayWindow> FWindow;
};
