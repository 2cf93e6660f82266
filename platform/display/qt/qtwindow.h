// The native window of a window (a form) on the Qt desktop.
//
// The native window shows the window's client area, painted by its client
// through a TQtCanvas: the whole of it when the window is shown or resized,
// afterwards only what the client has marked for repainting. What the user
// does in the window reaches the client as input messages (mouse, keys,
// activation, the close button), which it queues, so that the message loop
// sees each one; moving and sizing it go through SetWindowPos.
#pragma once

#include <QWidget>

#include "platform/display/desktop.h"

class TWindowWidget : public QWidget {
public:
  TWindowWidget(HWND hwnd, TWindowClient& client);

  HWND Handle() const { return FHwnd; }
  TWindowClient& Client() const { return FClient; }
  // The window's bounds as the native window takes them: client area and
  // place.
  void Place(int left, int top, int width, int height);
  void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
  void SetTopmost(bool topmost);
  void SetMinimized(bool minimized);
  void SetShown(bool visible);
  // A repaint of the form's update region: the region goes to Qt as it
  // is when the loop next lets Qt run (SubmitRegions).
  void RequestPaint();
  // Hands Qt the update regions of the windows that asked for a repaint,
  // one region per window: Qt then repaints and sends to the display what
  // the regions hold, not the whole windows.
  static void SubmitRegions();
  void SetPopup(bool popup);

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;

private:
  void PostMouse(UINT msg, QMouseEvent* event);
  void PostKey(bool down, QKeyEvent* event);
  // A move or resize the user made: the form takes it through
  // SetWindowPos.
  void UserPlaced();

  HWND FHwnd;
  TWindowClient& FClient;
  // The next paint covers the whole client area.
  bool FFullPaint = true;
  // A paint of the update region was asked for.
  bool FUpdatePending = false;
  // The window waits for SubmitRegions.
  bool FRegionQueued = false;
  // The native window is being changed from the form.
  bool FApplying = false;
  bool FPopup = false;
};

class TQtNativeWindow : public TNativeWindow {
public:
  TQtNativeWindow(HWND hwnd, TWindowClient& client);
  ~TQtNativeWindow() override;

  void SetBounds(int left, int top, int width, int height) override;
  void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
  void SetCaption(const std::string& caption) override;
  void SetVisible(bool visible) override;
  void SetIcon(HICON icon) override;
  void SetTopmost(bool topmost) override;
  void SetMinimized(bool minimized) override;
  void SetModal(bool modal) override;
  void Activate() override;
  void SetPopup(bool popup) override;
  bool StartSystemMove() override;
  bool StartSystemResize() override;
  bool ClientToScreen(int& x, int& y) override;
  void Invalidate() override;
  void AccessibleChanged(uint64_t id, TAccessibleChange change) override;

  TWindowWidget* Widget() const { return FWidget; }

private:
  TWindowWidget* FWidget;
  HICON FIcon = HICON(0);
};
