// The notification-area icon on the Qt desktop. It shows where the desktop
// has a notification area and follows the desktop's areas as they come
// and go: in a StatusNotifierItem host while one shows it, else in the X
// screen's system tray (XEmbed) while there is one, else on a small window
// of the platform's own that holds the icon, so that the program stays in
// reach. Wherever it is, it posts the owner window's callback message with
// the mouse messages in lParam that Windows would post for what the user
// did: a click, a double click, the right or the middle button. A host of
// StatusNotifierItems reports only the item's activation (the click that
// opens things there), its secondary activation (the middle button) and
// its context menu (the right button); the activation comes as a double
// click. On the icon's own window the keys stand in for the mouse: Return,
// Space and the keypad's Enter for a double click, Shift+F10 and the Menu
// key for the right button.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <memory>

#include "platform/display/qt/qtaccess.h"
#include "platform/user/shellapi.h"

class TStatusNotifierItem;
class TXEmbedTray;

// The icon on a window of its own: the icon window, or the window that a
// system tray takes in.
class TTrayIconWidget : public QWidget {
public:
  explicit TTrayIconWidget(const NOTIFYICONDATAA& data);
  void Update(const NOTIFYICONDATAA& data);
  // What lies under the icon: a colour, or what the tray shows where the
  // window is; none where a tray blends the icon's pixels over its own
  // background.
  void SetBackground(QColor colour) { FBackground = colour; }
  void SetBackground(const QPixmap& shown);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void Post(std::initializer_list<UINT> mouseMessages);

private:
  NOTIFYICONDATAA FData;
  // The record's icon, made once per change of the record.
  QIcon FIcon;
  QColor FBackground = QColor(0xC0, 0xC0, 0xC0);
  QPixmap FShown;
};

// The window that stands in for a notification area: the icon on a small
// window without a frame, named with the tip. To a screen reader it is a
// push button of that name, whose press is the double click.
class TTrayWindow : public TTrayIconWidget, public TAccessibleControlWindow {
public:
  explicit TTrayWindow(const NOTIFYICONDATAA& data);
  void DescribeAccessible(TAccessibleNode& node) const override;
  void AccessibleAction() override;

protected:
  // The window stays while the icon is there: closing it would leave the
  // program out of reach.
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TQtTrayIcon {
public:
  enum class TPlace { Window, SystemTray, Host };

  explicit TQtTrayIcon(const NOTIFYICONDATAA& data);
  ~TQtTrayIcon();
  void Update(const NOTIFYICONDATAA& data);
  // The icon's own window while the icon is on it.
  TTrayWindow* Window() const;

private:
  // Shows the icon in the best place the desktop has now.
  void Place();

  NOTIFYICONDATAA FData;
  TPlace FPlace = TPlace::Window;
  std::unique_ptr<TTrayWindow> FWindow;
  std::unique_ptr<TTrayIconWidget> FDocked;
  std::unique_ptr<TXEmbedTray> FTray;
  std::unique_ptr<TStatusNotifierItem> FItem;
};
