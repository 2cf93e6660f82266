// The notification-area icon on the Qt desktop: a real one where the
// desktop has a notification area, else a small window of the platform's
// own that holds the icon. Either posts the owner window's callback
// message with the mouse message in lParam, as Windows does.
#pragma once

#include <QWidget>
#include <memory>

#include "platform/user/shellapi.h"

class QSystemTrayIcon;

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
  NOTIFYICONDATAA FData;
  std::unique_ptr<QSystemTrayIcon> FIcon;
  std::unique_ptr<TTrayWindow> FWindow;
};
