#include "platform/display/qt/qtwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QToolTip>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <vector>

#include "platform/display/qt/qtaccess.h"
#include "platform/display/qt/qtcanvas.h"
#include "platform/display/qt/qticon.h"
#include "platform/user/msgloop.h"
#include "platform/user/winuser.h"

namespace {

Qt::CursorShape QtCursorShape(TCursor cursor) {
  switch (cursor) {
  case crHandPoint:
    return Qt::PointingHandCursor;
  case crIBeam:
    return Qt::IBeamCursor;
  case crCross:
    return Qt::CrossCursor;
  case crSizeNS:
    return Qt::SizeVerCursor;
  case crSizeWE:
    return Qt::SizeHorCursor;
  case crHourGlass:
    return Qt::WaitCursor;
  case crNo:
    return Qt::ForbiddenCursor;
  default:
    return Qt::ArrowCursor;
  }
}

// Expects the buttons held after the event: Qt counts the button in on a press and leaves it out
// on a release, as Windows does. A left press with Shift gives MK_LBUTTON | MK_SHIFT.
WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton)
    flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton)
    flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton)
    flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier)
    flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier)
    flags |= MK_CONTROL;
  return flags;
}

// The virtual key of a Qt key; 0 for the keys the platform does not use.
WPARAM VirtualKey(int key) {
  // Letters run in the same order in Qt and among the virtual keys, which equal the ASCII codes:
  // Key_C is 2 past Key_A and gives 'C'. The digits work alike.
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return WPARAM('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return WPARAM('0' + (key - Qt::Key_0));
  switch (key) {
  case Qt::Key_Tab:
  // Qt reports Shift+Tab as a key of its own; PostKey adds the shift flag for it.
  case Qt::Key_Backtab:
    return VK_TAB;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return VK_RETURN;
  case Qt::Key_Escape:
    return VK_ESCAPE;
  case Qt::Key_Space:
    return VK_SPACE;
  case Qt::Key_Backspace:
    return VK_BACK;
  case Qt::Key_Left:
    return VK_LEFT;
  case Qt::Key_Up:
    return VK_UP;
  case Qt::Key_Right:
    return VK_RIGHT;
  case Qt::Key_Down:
    return VK_DOWN;
  case Qt::Key_Home:
    return VK_HOME;
  case Qt::Key_End:
    return VK_END;
  case Qt::Key_PageUp:
    return VK_PRIOR;
  case Qt::Key_PageDown:
    return VK_NEXT;
  case Qt::Key_F4:
    return VK_F4;
  default:
    return 0;
  }
}

} // namespace

TWindowWidget::TWindowWidget(HWND hwnd, TWindowClient& client) : FHwnd(hwnd), FClient(client) {
  // The form paints every pixel of its client area, and what it did not
  // mark stays as it was.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt sends moves only while a button is held, and hovering would neither set
  // the cursor nor reach the client.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void TWindowWidget::Place(int left, int top, int width, int height) {
  TRect cb = FClient.ClientBounds();
  TRect window = FClient.WindowBounds();
  // The given size includes the frame, the widget's does not: with window bounds 300 wide and
  // client bounds 292 wide, a width of 400 gives a widget of 392. At least one pixel is left when
  // the frame takes up everything.
  int clientWidth = std::max(1, width - (window.Width() - cb.Width()));
  int clientHeight = std::max(1, height - (window.Height() - cb.Height()));
  FApplying = true;
  if (pos() != QPoint(left, top))
    move(left, top);
  if (size() != QSize(clientWidth, clientHeight))
    resize(clientWidth, clientHeight);
  FApplying = false;
}

void TWindowWidget::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  TRect cb = FClient.ClientBounds();
  TRect window = FClient.WindowBounds();
  int dw = window.Width() - cb.Width(), dh = window.Height() - cb.Height();
  // A limit below the frame's size becomes 0, and a huge one becomes QWIDGETSIZE_MAX, which to Qt
  // means no maximum.
  auto clamp = [](int v) { return std::clamp(v, 0, QWIDGETSIZE_MAX); };
  FApplying = true;
  setMinimumSize(clamp(minWidth - dw), clamp(minHeight - dh));
  setMaximumSize(clamp(maxWidth - dw), clamp(maxHeight - dh));
  FApplying = false;
}

void TWindowWidget::SetTopmost(bool topmost) {
  if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == topmost)
    return;
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
  FApplying = true;
  if (QWindow* window = windowHandle()) {
    // The display's window takes the flag as it is: made anew, it would
    // lose the activation, and the next key with it.
    overrideWindowFlags(flags);
    // overrideWindowFlags only records the flags in the widget; this call brings them to the
    // display.
    window->setFlags(flags);
  } else {
    // No native window exists yet, so there is no activation to lose, and the window is later
    // created with these flags.
    setWindowFlags(flags);
  }
  FApplying = false;
}

void TWindowWidget::SetMinimized(bool minimized) {
  if (bool(windowState() & Qt::WindowMinimized) == minimized)
    return;
  FApplying = true;
  // Only the minimized bit changes, so a window that was maximized is still so when it is
  // restored.
  setWindowState(minimized ? windowState() | Qt::WindowMinimized
                           : windowState() & ~Qt::WindowMinimized);
  FApplying = false;
}

void TWindowWidget::SetShown(bool visible) {
  if (visible == isVisible())
    return;
  FApplying = true;
  if (visible) {
    FFullPaint = true;
    show();
    raise();
    activateWindow();
  } else {
    hide();
  }
  FApplying = false;
}

namespace {

// The windows whose update region waits to go to Qt.
std::vector<QPointer<TWindowWidget>>& QueuedRegions() {
  // A QPointer turns null when its widget is destroyed, so a window may go away while it is
  // queued.
  static std::vector<QPointer<TWindowWidget>> queued;
  return queued;
}

} // namespace

void TWindowWidget::RequestPaint() {
  // Stays set until the next paint, where it tells paintEvent that the client's own update region
  // is what needs painting. FRegionQueued keeps the widget in the queue once, however many
  // requests come before SubmitRegions.
  FUpdatePending = true;
  if (FRegionQueued)
    return;
  FRegionQueued = true;
  QueuedRegions().emplace_back(this);
}

void TWindowWidget::SubmitRegions() {
  // Qt only marks what is to be repainted here: nothing asks for more.
  std::vector<QPointer<TWindowWidget>>& queued = QueuedRegions();
  std::vector<QRect> rects;
  for (const QPointer<TWindowWidget>& widget : queued) {
    if (!widget)
      continue;
    widget->FRegionQueued = false;
    rects.clear();
    for (const TRect& r : widget->FClient.UpdateRegion())
      rects.emplace_back(r.Left, r.Top, r.Width(), r.Height());
    if (rects.empty())
      continue;
    QRegion region;
    // setRects takes the rectangles as they are: they must not overlap and must be sorted from top
    // to bottom, then left to right.
    region.setRects(rects.data(), int(rects.size()));
    widget->update(region);
  }
  queued.clear();
}

void TWindowWidget::SetPopup(bool popup) {
  if (popup == FPopup)
    return;
  FPopup = popup;
  FApplying = true;
  // Qt hides a shown widget when its window flags are set this way, so the window appears again
  // only with the next SetShown(true).
  setWindowFlags(popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window);
  // The click outside that closes a popup does nothing else, as on
  // Windows: a click on a drop-down box closes its open list.
  setAttribute(Qt::WA_NoMouseReplay, popup);
  FApplying = false;
}

void TWindowWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TQtCanvas canvas(painter, {0, 0, width(), height()});
  // A paint without a pending request comes from Qt or the display, and the client's update region
  // says nothing about what is stale then. The whole window is painted in that case, as after a
  // show or a new size.
  if (FFullPaint || !FUpdatePending) {
    // The whole window at an origin that puts the client area at (0, 0);
    // the frame falls outside and is clipped away.
    TRect cb = FClient.ClientBounds();
    // With the client area at (4, 23) in the window, the origin moves to (-4, -23). PaintUpdate
    // needs no such shift, as the update region is already in the widget's coordinates.
    canvas.Translate(-cb.Left, -cb.Top);
    FClient.PaintWindow(canvas);
  } else {
    FClient.PaintUpdate(canvas);
  }
  FFullPaint = false;
  FUpdatePending = false;
}

void TWindowWidget::showEvent(QShowEvent* event) {
  FFullPaint = true;
  QWidget::showEvent(event);
}

void TWindowWidget::resizeEvent(QResizeEvent* event) {
  FFullPaint = true;
  QWidget::resizeEvent(event);
  // Spontaneous events come from the window system, such as the user dragging the border; those
  // from the program's own calls are not reported.
  if (event->spontaneous())
    UserPlaced();
}

void TWindowWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (event->spontaneous())
    UserPlaced();
}

void TWindowWidget::UserPlaced() {
  if (FApplying || !isVisible())
    return;
  TRect cb = FClient.ClientBounds();
  TRect window = FClient.WindowBounds();
  // Place's sum in reverse: a widget 392 wide with 8 pixels of frame gives a window width of 400.
  int width = this->width() + window.Width() - cb.Width();
  int height = this->height() + window.Height() - cb.Height();
  // The display may confirm a move of the program only after FApplying is false again. The form
  // has those bounds already, and stopping here keeps the two from answering each other.
  if (window == Bounds(x(), y(), width, height))
    return;
  // With SWP_NOZORDER the HWND_TOP has no effect: only position and size change.
  SetWindowPos(FHwnd, HWND_TOP, x(), y(), width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window the window manager minimised or restored tells its form.
void TWindowWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || FApplying)
    return;
  // Other state changes, such as maximizing, leave both values equal and send nothing.
  bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
  bool now = windowState() & Qt::WindowMinimized;
  if (was != now)
    FClient.Input(WM_SIZE, now ? SIZE_MINIMIZED : SIZE_RESTORED, 0);
}

// The close button goes through the form's own close handling. A popup
// that Qt closes (a click outside it) has closed; the form hears of it.
void TWindowWidget::closeEvent(QCloseEvent* event) {
  if (FPopup) {
    event->accept();
    FClient.Input(WM_CANCELMODE, 0, 0);
    return;
  }
  // Accepting would let Qt hide the widget before the form has decided whether it closes.
  event->ignore();
  FClient.Input(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void TWindowWidget::PostMouse(UINT msg, QMouseEvent* event) {
  // The position is relative to the widget and so already in client coordinates; fractions are
  // rounded, 10.6 to 11.
  QPoint p = event->position().toPoint();
  FClient.Input(msg, MouseFlags(event->buttons(), event->modifiers()), PointParam(p.x(), p.y()));
}

void TWindowWidget::mousePressEvent(QMouseEvent* event) {
  switch (event->button()) {
  case Qt::LeftButton:
    PostMouse(WM_LBUTTONDOWN, event);
    break;
  case Qt::RightButton:
    PostMouse(WM_RBUTTONDOWN, event);
    break;
  case Qt::MiddleButton:
    PostMouse(WM_MBUTTONDOWN, event);
    break;
  default:
    break;
  }
}

void TWindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  switch (event->button()) {
  case Qt::LeftButton:
    PostMouse(WM_LBUTTONUP, event);
    break;
  case Qt::RightButton:
    PostMouse(WM_RBUTTONUP, event);
    break;
  case Qt::MiddleButton:
    PostMouse(WM_MBUTTONUP, event);
    break;
  default:
    break;
  }
}

// Qt sends this in place of the second press, so the client gets down, up, double click, up, the
// order Windows uses.
void TWindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  switch (event->button()) {
  case Qt::LeftButton:
    PostMouse(WM_LBUTTONDBLCLK, event);
    break;
  case Qt::RightButton:
    PostMouse(WM_RBUTTONDBLCLK, event);
    break;
  case Qt::MiddleButton:
    PostMouse(WM_MBUTTONDBLCLK, event);
    break;
  default:
    break;
  }
}

void TWindowWidget::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  // Asked anew on each move, since one widget holds the whole form and the shape may differ from
  // spot to spot.
  setCursor(QtCursorShape(FClient.CursorAt({p.x(), p.y()})));
  // A fast drag sends many; the window gets the newest one.
  FClient.Input(WM_MOUSEMOVE, MouseFlags(event->buttons(), event->modifiers()),
                PointParam(p.x(), p.y()));
}

void TWindowWidget::leaveEvent(QEvent* event) {
  FClient.Input(WM_MOUSELEAVE, 0, 0);
  QWidget::leaveEvent(event);
}

void TWindowWidget::PostKey(bool down, QKeyEvent* event) {
  WPARAM key = VirtualKey(event->key());
  Qt::KeyboardModifiers modifiers = event->modifiers();
  if (key == 0) {
    // A letter without a virtual key of its own (Ä) counts with Alt, where
    // it marks a caption's letter: the form gets the character.
    QList<uint> text = event->text().toUcs4();
    // Alt+ä arrives as the single character 0xE4 and is sent as WM_SYSCHAR. The lower bound keeps
    // out ASCII and the control characters, and the release of such a key sends nothing.
    if (down && (modifiers & Qt::AltModifier) && text.size() == 1 && text[0] >= 0xA0) {
      LPARAM flags = 1 | KF_ALTDOWN;
      if (modifiers & Qt::ControlModifier)
        flags |= KF_CTRLDOWN;
      FClient.Input(WM_SYSCHAR, WPARAM(text[0]), flags);
      return;
    }
    event->ignore();
    return;
  }
  // The low part of lParam starts as a repeat count of 1; the modifier flags are added to it.
  LPARAM flags = 1;
  if (modifiers & Qt::ShiftModifier || event->key() == Qt::Key_Backtab)
    flags |= KF_SHIFTDOWN;
  if (modifiers & Qt::ControlModifier)
    flags |= KF_CTRLDOWN;
  bool alt = modifiers & Qt::AltModifier;
  if (alt)
    flags |= KF_ALTDOWN;
  // Qt marks the releases within an auto-repeat as well; only presses carry the flag.
  if (down && event->isAutoRepeat())
    flags |= KF_REPEAT;
  // Alt makes it a system key: pressing Alt+F4 sends WM_SYSKEYDOWN with VK_F4 and 1 | KF_ALTDOWN.
  UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  FClient.Input(msg, key, flags);
}

void TWindowWidget::keyPressEvent(QKeyEvent* event) {
  PostKey(true, event);
}

void TWindowWidget::keyReleaseEvent(QKeyEvent* event) {
  PostKey(false, event);
}

// Tab belongs to the form, which moves its focus itself.
bool TWindowWidget::focusNextPrevChild(bool) {
  // On false, Qt hands the Tab press on to keyPressEvent, and so to PostKey.
  return false;
}

bool TWindowWidget::event(QEvent* event) {
  switch (event->type()) {
  case QEvent::ToolTip: {
    auto* help = static_cast<QHelpEvent*>(event);
    std::string hint = FClient.HintAt({help->pos().x(), help->pos().y()});
    if (!hint.empty())
      QToolTip::showText(help->globalPos(), QString::fromStdString(hint), this);
    else
      QToolTip::hideText();
    // The event ends here even without a hint, and a hint still showing from another spot is
    // hidden.
    return true;
  }
  case QEvent::WindowActivate:
    FClient.Input(WM_ACTIVATE, WA_ACTIVE, 0);
    break;
  case QEvent::WindowDeactivate:
    FClient.Input(WM_ACTIVATE, WA_INACTIVE, 0);
    break;
  default:
    break;
  }
  // The activation cases break rather than return, because QWidget still has to dispatch these and
  // the remaining events to their handlers.
  return QWidget::event(event);
}

TQtNativeWindow::TQtNativeWindow(HWND hwnd, TWindowClient& client)
    : FWidget(new TWindowWidget(hwnd, client)) {}

TQtNativeWindow::~TQtNativeWindow() {
  // Entries for the widget in the paint queue turn null with this, and SubmitRegions passes over
  // them.
  delete FWidget;
}

void TQtNativeWindow::SetBounds(int left, int top, int width, int height) {
  FWidget->Place(left, top, width, height);
}

void TQtNativeWindow::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  FWidget->SetSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
}

void TQtNativeWindow::SetCaption(const std::string& caption) {
  QString title = QString::fromStdString(caption);
  if (title != FWidget->windowTitle())
    FWidget->setWindowTitle(title);
}

void TQtNativeWindow::SetVisible(bool visible) {
  FWidget->SetShown(visible);
}

void TQtNativeWindow::SetIcon(HICON icon) {
  // The same handle counts as the same icon, which saves converting its images again.
  if (icon == FIcon)
    return;
  FIcon = icon;
  FWidget->setWindowIcon(QtIcon(icon));
}

void TQtNativeWindow::SetTopmost(bool topmost) {
  FWidget->SetTopmost(topmost);
}

void TQtNativeWindow::SetMinimized(bool minimized) {
  FWidget->SetMinimized(minimized);
}

void TQtNativeWindow::SetModal(bool modal) {
  // Qt ignores a change of modality while the window is visible, so this has to come before
  // SetVisible(true).
  FWidget->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
}

void TQtNativeWindow::Activate() {
  FWidget->raise();
  FWidget->activateWindow();
}

void TQtNativeWindow::SetPopup(bool popup) {
  FWidget->SetPopup(popup);
}

namespace {

// Whether the platform leaves the windows' places to the compositor.
bool CompositorPlaces() {
  return QGuiApplication::platformName().startsWith("wayland");
}

} // namespace

bool TQtNativeWindow::StartSystemMove() {
  QWindow* window = FWidget->windowHandle();
  return CompositorPlaces() && window && window->startSystemMove();
}

bool TQtNativeWindow::StartSystemResize() {
  QWindow* window = FWidget->windowHandle();
  return CompositorPlaces() && window && window->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
}

bool TQtNativeWindow::ClientToScreen(int& x, int& y) {
  // The widget's origin is that of the client area, so client coordinates map without a correction
  // for the frame.
  QPoint global = FWidget->mapToGlobal(QPoint(x, y));
  x = global.x();
  y = global.y();
  return true;
}

void TQtNativeWindow::Invalidate() {
  // Nothing reaches Qt until SubmitRegions runs.
  FWidget->RequestPaint();
}

void TQtNativeWindow::AccessibleChanged(uint64_t id, TAccessibleChange change) {
  NotifyAccessible(FWidget, id, change);
}
