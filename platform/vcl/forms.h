// Forms, the screen and the application object.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/desktop.h"
#include "platform/graphics/sysutils.h"
#include "platform/user/winuser.h"
#include "platform/vcl/controls.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TFormBorderStyle = TBorderStyle;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
// The buttons of the caption bar besides close, as a set of these bits.
using TBorderIcons = uint32_t;
constexpr TBorderIcons biSystemMenu = 1;
constexpr TBorderIcons biMinimize = 2;
constexpr TBorderIcons biMaximize = 4;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TForm;

// The screens the forms are shown on.
class TScreen {
public:
  // The primary screen's size: the desktop's, unless a size was set.
  int Width() const;
  int Height() const;
  // One screen of this size at 0, 0; 0 by 0 gives back the desktop's.
  void SetSize(int width, int height);
  // The places of all screens on the desktop, the primary first: the
  // desktop's, unless a size or screens were set.
  std::vector<TRect> Monitors() const;
  // Screens in place of the desktop's; none gives back the desktop's.
  void SetMonitors(std::vector<TRect> monitors);
  // The form that was activated last (WM_ACTIVATE) and has not been
  // deactivated since; nullptr when none is, or it went.
  TForm* ActiveForm() const;

private:
  friend class TForm;
  int FWidth = 0;
  int FHeight = 0;
  std::vector<TRect> FMonitors;
  TWeakRef<TForm> FActiveForm;
};

extern TScreen Screen;

// A top-level window. It is the client of its native window on the
// desktop (TWindowClient): the display has it paint, hands it the user's
// input and asks it for cursors and hints.
class TForm : public TWinControl, public TWindowClient {
public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Creates a form and fires its OnCreate, as constructing a form from its
  // design does. Forms are made this way, not with new alone.
  template <class T, class... Args> static T* Create(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
  }
  // Fires OnCreate; an exception from it goes to the application's error
  // box and the form stays.
  void AfterConstruction();

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  // A sizeable or single frame shows the minimise and maximise buttons
  // where the icons name them; a dialog frame shows both, maximise
  // disabled, when biMinimize is set, as Windows draws them.
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons value);
  void SetBorderStyle(TFormBorderStyle value);
  TFormStyle FormStyle() const { return FFormStyle; }
  // fsStayOnTop puts the window into the topmost band (see SetWindowPos),
  // and the display keeps it above the others.
  void SetFormStyle(TFormStyle value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  // Maximising takes the place and size WM_GETMINMAXINFO allows; restoring
  // brings back the bounds from before. Minimising minimises the native
  // window; a window the window manager minimises or restores reports it
  // (WM_SIZE), and its state follows.
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState value);
  HICON Icon() const { return FIcon; }
  void SetIcon(HICON value);

  // The client area: the bounds less the frame and the caption.
  TRect ClientBounds() const override;
  void SetClientWidth(int value) { SetWidth(value + 2 * FrameSize()); }
  void SetClientHeight(int value) { SetHeight(value + 2 * FrameSize() + CaptionHeight()); }
  // Once the form has its window, size changes go through SetWindowPos, so
  // that WM_GETMINMAXINFO limits them.
  void SetBounds(int left, int top, int width, int height) override;

  void SetVisible(bool value) override;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Asks OnCloseQuery, then runs OnClose with the default action (hide; for
  // the main form, end the application) and carries the action out.
  void Close();
  bool CloseQuery();
  // Shows the form and runs a message loop until ModalResult is set, the
  // application ends (the session's end included) or the form is freed;
  // these two answer mrCancel. Afterwards the form that was active before
  // is activated again, if it is still there and shown.
  TModalResult ShowModal();
  // Makes the shown form the active window, with the keyboard focus.
  void Activate();
  // A point of the client area on the screen.
  TPoint ClientToScreen(TPoint p) const;
  // Opens the system menu (GetSystemMenu) at a point of the client area,
  // as a popup (see TSystemMenuPopup); its choice comes back as
  // WM_SYSCOMMAND. A right click on the form's background and Alt+Space
  // open it.
  void PopupSystemMenu(int x, int y);
  // The system menu while it is open; nullptr when it is not.
  TForm* SystemMenu() const;
  bool IsBackground() const override { return true; }
  // Whether a modal run of another form holds this one: no input and no
  // screen reader's action reaches it, and its controls read as disabled.
  // What the modal form owns (its system menu, a list it drops down) is
  // not held.
  bool HeldByModal() const;
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }

  // The control with the keyboard focus; changing it runs OnExit of the
  // old one and OnEnter of the new one. A form that becomes active without
  // one focuses its first tab stop.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* value);
  bool KeepsFocus() const override { return true; }
  TWinControl* FocusedChild() const override { return FActiveControl; }
  void FocusChild(TWinControl* control) override { SetActiveControl(control); }
  void ChildChoseModalResult(int result) override;
  // Keys from the display backend (the form's WM_KEYDOWN, WM_KEYUP and
  // their WM_SYS forms). Alt+Space opens the system menu and Alt+F4 closes
  // the form; every other key goes to the focused control (the form itself
  // without one), and what it leaves of a key going down is a dialog key:
  // Tab and Shift+Tab move the focus along the tab stops, Ctrl+Tab and
  // Ctrl+PageDown (with Shift, or PageUp, backwards) switch the pages that
  // hold the focus, Enter and Esc are offered to the controls (the default
  // and the cancel button take them), and a letter or digit, with Alt or
  // alone, to the control whose caption marks it (a label's marked letter
  // focuses its FocusControl). A marked letter beyond A to Z comes with Alt
  // as a character, WM_SYSCHAR.
  void KeyInput(bool down, WPARAM key, LPARAM flags);

  // Whether the trace notes the form being shown, hidden and destroyed.
  // The platform's own dialogs are not noted: the message box has a trace
  // line of its own, whatever desktop draws it.
  bool Traced() const { return FTraced; }
  void SetTraced(bool value) { FTraced = value; }

  // The form's window on the display; nullptr while it has none.
  TNativeWindow* NativeWindow() const { return FNative.get(); }

  // Painting for the display backends. The update region collects what
  // changed since the last PaintUpdate, in client coordinates.
  const std::vector<TRect>& UpdateRegion() const override { return FUpdateRegion; }
  // Paints the update region, with the canvas origin at the client area's
  // top-left, and empties it.
  void PaintUpdate(TCanvas& canvas) override;
  // Paints the whole window, frame and caption bar included, with the
  // canvas origin at the window's top-left.
  void PaintWindow(TCanvas& canvas) override;
  TRect WindowBounds() const override { return BoundsRect(); }
  // Posts the display's input to the form's window, outside the quota of
  // posted messages; mouse moves merge with one still waiting
  // (MessageLoop::PostMouseMove, MessageLoop::PostInput).
  void Input(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The short part (before a "|") of the hint of the control under the
  // point, or of its nearest parent with one, when that control or one of
  // its parents shows hints.
  std::string HintAt(TPoint p) override;
  // Painting changes nothing and calls no handler. What it raises is shown
  // in the application's error box once the messages pending then have
  // been handled (a form without a window lets it reach the caller).

  // Mouse input from the display backend, at a point of the client area:
  // the control under the pointer gets it, or the one that holds the mouse
  // while the left button is down. The form's mouse messages (WM_MOUSEMOVE,
  // WM_LBUTTONDOWN ..., the mouse leaving) come here too.
  void MouseInput(TMouseAction action, TMouseButton button, TShiftState shift, int x, int y);
  // The innermost control at a point of the client area, and the point in
  // that control's client coordinates; the form itself where no control is.
  TControl* ControlAtPoint(TPoint p, TPoint* local = nullptr);
  // The cursor to show at a point of the client area.
  TCursor CursorAt(TPoint p) override;

  // The form's controls as a screen reader knows them (see formaccess.cpp):
  // every control with a role, in the order of the parent tree; named by
  // its AccessibleName, else its caption without "&", else (or for a
  // one-letter caption) its hint. A screen reader's action and focus come
  // as a message of the form's, so that they run in the message loop.
  std::vector<uint64_t> AccessibleControls() override;
  // A control is listed under the nearest of its parents that a screen
  // reader knows (a group box, a page), else under the window.
  std::vector<uint64_t> AccessibleChildren(uint64_t parent) override;
  uint64_t AccessibleParent(uint64_t id) override;
  bool DescribeAccessible(uint64_t id, TAccessibleNode& node) override;
  void AccessibleAction(uint64_t id) override;
  void AccessibleFocus(uint64_t id) override;
  // The control on the form with the id; nullptr when it has gone.
  TControl* FindAccessible(uint64_t id);
  void ControlAccessibleChanged(TControl* control, TAccessibleChange change) override;
  // A dialog-framed form is a dialog to a screen reader, others a frame.
  TAccessibleWindowRole AccessibleWindowRole() const override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Closing, the end of the session, placement (with the size limits of
  // WM_GETMINMAXINFO), the system menu's own commands, activation, and the
  // mouse and keys a display posts (see MouseInput and KeyInput).
  void DefaultHandler(TMessage& Message) override;

protected:
  void CreateHandle() override;
  void DestroyHandle() override;
  void BeforeDestruction() override;
  void Changed() override;
  void InvalidateClientArea(const TRect& rect) override;
  void PaintNonClient(TCanvas& canvas) override;
  void ControlRemoved(TControl* control) override;
  // Tells a screen reader that something changed of what the id stands
  // for on this form.
  void NotifyAccessible(uint64_t id, TAccessibleChange change);

private:
  // Posted when painting raised: the form shows the error when it arrives.
  static constexpr UINT CM_PAINTERROR = 0xB022;
  // Posted for a screen reader: wParam 0 does the action of the control
  // whose id lParam holds, 1 gives it the focus.
  static constexpr UINT CM_ACCESSIBLE = 0xB023;

  int FrameSize() const;
  int CaptionHeight() const;
  void ApplyToNative();
  // The size limits as WM_GETMINMAXINFO gives them for this form.
  MINMAXINFO MinMaxInfo();
  void WindowPosChanging(WINDOWPOS& pos);
  void WindowPosChanged(const WINDOWPOS& pos);
  void SysCommand(UINT command);
  // The system menu's Move and Size, from the keyboard: while a mode is on,
  // the keys move or size the window (see formtrack.cpp).
  enum TTrackMode { tmNone, tmMove, tmSize };
  void BeginTracking(TTrackMode mode);
  // Ends the mode, keeping the place and size or going back to where the
  // window was.
  void EndTracking(bool keep);
  void TrackKey(WPARAM key);
  void Resized(WPARAM kind);
  void ApplyStayOnTop();
  void MouseMessage(const TMessage& Message);
  void AccessibleMessage(const TMessage& Message);
  void HandleDialogKey(WORD key, TShiftState shift);
  // A character typed with Alt (WM_SYSCHAR): the marked letter of a
  // caption.
  void CharInput(char32_t ch, LPARAM flags);
  // Offers a caption's marked letter to the controls until one takes it.
  void OfferDialogChar(char32_t key);
  // Moves the focus to the next (or the previous) tab stop, round.
  void SelectNext(bool forward);
  void Painting(TCanvas& canvas, const std::function<void()>& paint);

  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TWindowState FUnminimizedState = wsNormal;
  TRect FRestoreBounds;
  HICON FIcon = HICON(0);
  TModalResult FModalResult = mrNone;
  bool FDestroying = false;
  bool FInModal = false;
  bool FTraced = true;
  std::unique_ptr<TNativeWindow> FNative;
  std::exception_ptr FPaintError;
  TWinControl* FActiveControl = nullptr;
  TWeakRef<TForm> FSystemMenu;
  std::vector<TRect> FUpdateRegion;
  TControl* FCaptureControl = nullptr;
  TControl* FMouseControl = nullptr;
  bool FPlacing = false;
  TTrackMode FTrackMode = tmNone;
  TRect FTrackStart;
  // The edges being sized: -1 left or top, 1 right or bottom, 0 none yet.
  int FTrackEdgeX = 0;
  int FTrackEdgeY = 0;
};

// The form a control sits on, or nullptr.
TForm* GetParentForm(const TControl* control);

class TApplication : public TComponent {
public:
  // The one application object; it sets the global Application.
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Readies the message loop for this thread, and holds the program's own
  // file in use while the program runs.
  void Initialize();

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value) { FTitle = value; }
  TForm* MainForm() const { return FMainForm; }

  // Creates a form owned by the application, stores it in ref before its
  // OnCreate runs, and makes the first form the main form, which gets its
  // window handle at once.
  template <class T> void CreateForm(T*& ref) {
    T* form = new T(this);
    ref = form;
    AdoptForm(form);
    form->AfterConstruction();
  }

  // Handles one message, waiting for one if none is pending.
  void HandleMessage();
  // Handles the messages pending now.
  void ProcessMessages();
  // Handles messages until Terminate is called or the session ends.
  void Run();
  void Terminate() { FTerminated = true; }
  // True once Terminate was called or the session has ended.
  bool Terminated() const;

  // Shows the exception in flight in the standard error box, captioned with
  // the title; the silent abort shows nothing. OnException, when set, is
  // called instead.
  void HandleException();
  void ShowException(const std::string& message);
  std::function<void(TObject* Sender, const std::exception& E)> OnException;
  // Handles the exception in flight as HandleException does, but only once
  // the window handler running now has returned (the main form gets a
  // message for it then): for a handler that must carry on past the
  // failure, or answer whoever waits on it, before anything is shown;
  // loops that run inside it meanwhile do not show it. One with the text
  // of an exception still waiting is not shown again.
  void HandleExceptionLater();
  // Handles every exception waiting, in turn: what a program calls when
  // its message loop has ended.
  void HandlePendingExceptions();

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

private:
  void AdoptForm(TForm* form);

  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  struct TPendingException {
    uint64_t Id;
    std::exception_ptr Error;
    std::string Text;
    bool Due; // its handler has returned
  };
  // Handles the exceptions waiting, only those that are due or all.
  void HandleWaitingExceptions(bool dueOnly);

  // The exceptions HandleExceptionLater keeps.
  std::vector<TPendingException> FPendingExceptions;
  uint64_t FNextExceptionId = 1;
};

extern TApplication* Application;
