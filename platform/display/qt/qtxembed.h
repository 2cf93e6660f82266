// The notification area of an X screen by the system tray protocol: the
// client that owns the screen's selection _NET_SYSTEM_TRAY_S<n> (a panel's
// tray, trayer, stalonetray) takes an icon's window into its own (XEmbed).
// The tray is looked for once, at the X server, and followed from then on:
// a manager that comes announces itself with a MANAGER message on the
// root window, one that goes destroys its window.
//
// Where the tray takes no windows of 32-bit depth, the icon's window shows
// the tray's own background (the window's background is its parent's), and
// the icon is told what that looks like, so that it is painted over it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class TXEmbedTray : public QAbstractNativeEventFilter {
public:
  // Told when a tray manager comes or goes. Off X (Wayland), never.
  explicit TXEmbedTray(std::function<void()> changed);
  ~TXEmbedTray() override;
  TXEmbedTray(const TXEmbedTray&) = delete;
  TXEmbedTray& operator=(const TXEmbedTray&) = delete;

  // Whether a tray manager runs on the screen.
  bool Available() const { return FManager != 0; }
  // Whether the manager takes windows of 32-bit depth, whose pixels it
  // blends over its own (else an icon paints its own background).
  bool TakesAlpha() const { return FAlpha; }
  // Asks the manager to take the widget's window in; it is shown there
  // once the manager has it. The widget stays while it is docked. Where the
  // manager takes no 32-bit windows, `background` is told, while the widget
  // is there, what the tray shows where the window is, each time that may
  // have changed: when the tray has mapped the window, when it is resized,
  // and when the tray asks for it to be drawn again (Expose).
  using TBackground = std::function<void(const QPixmap&)>;
  void Dock(QWidget& widget, TBackground background);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
  void FindManager();
  // Tells the tray the docked window's least size (WM_NORMAL_HINTS).
  void AskForSize(uint32_t width, uint32_t height);
  // Reads the tray's background through the docked window and tells of it.
  void ReadBackground();

  std::function<void()> FChanged;
  struct xcb_connection_t* FConnection = nullptr;
  struct xcb_screen_t* FScreen = nullptr;
  uint32_t FRoot = 0;
  uint32_t FSelection = 0;
  uint32_t FOpcode = 0;
  uint32_t FManagerAtom = 0;
  uint32_t FXEmbedInfo = 0;
  uint32_t FVisualAtom = 0;
  uint32_t FManager = 0;
  bool FAlpha = false;
  // The window last docked.
  uint32_t FDocked = 0;
  QPointer<QWidget> FDockedWidget;
  TBackground FBackground;
  bool FMapped = false;
  uint16_t FWidth = 0;
  uint16_t FHeight = 0;
};
