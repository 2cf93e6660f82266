// Controls: the visual components and the windowed ones that hold them.
//
// Every control paints itself on a TCanvas in its own coordinates; a
// windowed control paints its border, its background, itself and then its
// children, the non-windowed ones first. Changes that show mark the control's
// area for repainting on its form. Mouse input comes from the display
// backend through the form (see TForm::MouseInput) and reaches the control
// under the pointer, or the one that holds the mouse while its left button
// is down. Keys reach the windowed control with the keyboard focus first;
// what it leaves goes to its form as dialog keys (see TForm::KeyInput).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display/desktop.h"
#include "platform/graphics/classes.h"
#include "platform/graphics/graphics.h"
#include "platform/user/windowtable.h"

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

using TMessageHandler = std::function<void(TMessage& Message)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

// What the display backend reports of the mouse.
enum TMouseAction { maDown, maDoubleClick, maMove, maUp, maLeave };

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
// A key of the keyboard, as a virtual key (VK_RETURN, 'A' ...); a handler
// that uses the key sets it to 0.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// What a control is, as a set of these bits. csOpaque: it paints every
// pixel of its bounds, so that what lies beneath it there is not painted.
using TControlStyle = unsigned;
constexpr TControlStyle csOpaque = 1;

class TWinControl;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* value);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  // Moves and sizes the control in a layout pass of its own (see
  // TLayoutPass): when no other pass runs, the control hears of a new size
  // before the call returns. An override that does more after calling this
  // one opens a pass first, so that the handlers run once it is done.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  // The area children and painting use, from (0, 0).
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);
  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }
  TAlign Align() const { return FAlign; }
  virtual void SetAlign(TAlign value);

  // What a screen reader knows the control by: an id of its own, never
  // used again; a name that, set, stands for the caption or the hint.
  uint64_t AccessibleId() const { return FAccessibleId; }
  const std::string& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const std::string& value);
  // A control that only draws (a scale's numbers, a bracket) is kept from
  // a screen reader: what it means is told by the controls it stands by.
  bool AccessibleHidden() const { return FAccessibleHidden; }
  void SetAccessibleHidden(bool value) { FAccessibleHidden = value; }
  // A new id of the same kind, for what a control lists of its own (a
  // menu's items).
  static uint64_t NewAccessibleId();
  // The control's role and what goes with it (states, value, action);
  // TAccessibleRole::None keeps it from a screen reader. Calls no handler.
  virtual void DescribeAccessible(TAccessibleNode& /*node*/) const {}
  // What a screen reader's action on the control does, from the message
  // loop: a click where the control takes one.
  virtual void AccessiblePress() {}

  // The font; with ParentFont it follows the parent's, and changing it
  // clears ParentFont.
  TFont* Font() { return &FFont; }
  const TFont* Font() const { return &FFont; }
  void SetFont(const TFont* value) { FFont.Assign(*value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  // The background colour; with ParentColor it follows the parent's, and
  // setting it clears ParentColor.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value) { FCursor = value; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle value) { FControlStyle = value; }

  // Marks the control, or a rectangle of it in its own coordinates, for
  // repainting.
  void Invalidate() { InvalidateRect({0, 0, FWidth, FHeight}); }
  void InvalidateRect(const TRect& r);
  // Paints the control at the canvas origin; the caller clips to its bounds.
  virtual void PaintControl(TCanvas& canvas);
  // Where this control's client (0, 0) lies in the client area of an
  // ancestor.
  TPoint OriginIn(const TWinControl* ancestor) const;

  // Sends a message straight to the control's procedure.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  // The control's procedure: its handler for the message, else the default.
  virtual void WndProc(TMessage& Message);
  // What a message without a handler of its own gets.
  virtual void DefaultHandler(TMessage& Message);
  // Gives the message number a handler of this control.
  void SetMessageHandler(UINT msg, TMessageHandler handler);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnResize;
  virtual void Click();
  // A caption's marked letter, in upper case (Alt and the letter, or the
  // letter alone), offered to the controls of the window: true when this
  // one took it.
  virtual bool DialogChar(char32_t /*Key*/) { return false; }

  void Loaded() override;

protected:
  friend class TForm;

  // Draws the control in its client coordinates.
  virtual void Paint(TCanvas& /*canvas*/) {}
  // Told when a property that is shown changed; repaints the control.
  virtual void Changed() { Invalidate(); }
  // Told when the size changed (not while loading), at once: lays out
  // what the control holds, and runs no handler.
  virtual void SizeChanged() {}
  // Told when the size changed (not while loading), once the layout pass
  // that changed it has ended; fires OnResize.
  virtual void Resize();
  virtual void FontChanged();
  virtual void ColorChanged() { Invalidate(); }
  // Sizes the control to its content, where it does that.
  virtual void AdjustSize() {}
  // Tells the parent that the control's place or visibility changed.
  void RequestAlign();
  // Adds a rectangle of a top-level control's client area to its update
  // region; only forms have one.
  virtual void InvalidateClientArea(const TRect& /*r*/) {}

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void DblClick();

  // True while a property change comes from the parent.
  bool SyncingFromParent() const { return FSyncing; }
  // Tells a screen reader, through the control's window, that something of
  // the control changed.
  void AccessibleChanged(TAccessibleChange change);

public:
  // Whether the control is part of its window's background, where a right
  // click opens the window's system menu: plain panels, group boxes,
  // labels and bevels are; what takes clicks is not.
  virtual bool IsBackground() const { return false; }

private:
  friend class TWinControl;
  friend class TLayoutPass;
  void TakeParentFont();
  void TakeParentColor();

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  TAlign FAlign = alNone;
  TFont FFont;
  bool FParentFont = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  TCursor FCursor = crDefault;
  TControlStyle FControlStyle = 0;
  bool FSyncing = false;
  std::map<UINT, TMessageHandler> FMessageHandlers;
  uint64_t FAccessibleId;
  std::string FAccessibleName;
  bool FAccessibleHidden = false;
};

// A control that can hold others and that may have a window handle. Its
// children are listed with the controls that have no window first, each
// group in the order they were placed; later ones lie above earlier ones.
class TWinControl : public TControl, public TWindowTarget {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return int(FControls.size()); }
  TControl* Controls(int index) const { return FControls.at(size_t(index)); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // The topmost visible child at a point of the client area; disabled ones
  // only when asked for.
  TControl* ControlAtPos(TPoint p, bool allowDisabled = false) const;

  // The client area within the control's own bounds; the rest is border.
  virtual TRect ClientBounds() const { return {0, 0, Width(), Height()}; }
  TRect ClientRect() const override;
  // Lays the aligned children out in the client area, in the order top,
  // bottom, left, right, client.
  void Realign();
  // Told that a child came, went, moved, resized, showed or hid.
  virtual void AlignControl(TControl* control);

  // While an update runs (they nest), what the children mark for
  // repainting gathers into one rectangle, marked when the last update
  // ends: a change of many children is one repaint.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // The 3-D look of borders; with ParentCtl3D it follows the parent's, and
  // setting it clears ParentCtl3D.
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool value);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool value);

  // Paints border, background, the control and its children.
  void PaintControl(TCanvas& canvas) override;
  // Paints the client area: background, the control, its children. Within
  // the canvas's clip, what an opaque child covers is left out: the
  // background and the control's own painting under it, and the children
  // beneath it.
  void PaintClient(TCanvas& canvas);

  // The window handle, created when first asked for (the parent's first).
  HWND Handle();
  bool HandleAllocated() const { return FHandle != HWND(0); }
  void HandleNeeded() { Handle(); }

  // Runs the message through the control's procedure, as a handler of its
  // top-level window (see THandlerScope).
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // How many handlers of this top-level control, and of the controls on it,
  // are on the stack now.
  int HandlerDepth() const { return FHandlerDepth; }

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // The keyboard focus. Tab moves it along the controls with TabStop, in
  // TabOrder within each parent (a new windowed child comes last), each
  // followed by its own children; a container without TabStop is passed
  // over while its children are not.
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }
  // The place among the parent's windowed children; -1 without a parent.
  // A value beyond the last puts the control last; one set before the
  // control has a parent holds once it gets one.
  int TabOrder() const;
  void SetTabOrder(int value);
  // Whether the control can take the focus: it and its parents are shown
  // and enabled, on a window that keeps a focus (a form).
  virtual bool CanFocus() const;
  bool Focused() const;
  // Gives the control the focus (OnExit of the old one, OnEnter of the
  // new); nothing when it cannot take it.
  void SetFocus();
  // The windowed controls below this one as Tab walks them.
  void GetTabOrderList(std::vector<TWinControl*>& list) const;

  // Keys, for the focused control: OnKeyDown, then what the control does
  // with the key itself. A control that uses a key sets it to 0; what is
  // left goes to the form as a dialog key.
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  // The dialog keys Enter and Esc that the focused control left, offered
  // to the controls of the window in tab order: true when this one took it
  // (the default or the cancel button). Ctrl+Tab, Ctrl+Shift+Tab,
  // Ctrl+PageDown and Ctrl+PageUp are offered to the focused control and
  // then to its parents, innermost first (a page control takes them).
  virtual bool DialogKey(WORD /*Key*/, TShiftState /*Shift*/) { return false; }

  // On a top-level control: the control that has the focus among its own,
  // and giving the focus to one (nullptr: to none). A form keeps them as
  // its ActiveControl; other top-level controls keep no focus.
  virtual bool KeepsFocus() const { return false; }
  virtual TWinControl* FocusedChild() const { return nullptr; }
  virtual void FocusChild(TWinControl* /*control*/) {}
  // On a top-level control: a control on it chose the window's modal
  // result (a button with one was clicked). A form takes it as its
  // ModalResult.
  virtual void ChildChoseModalResult(int /*result*/) {}
  // On a top-level control: something a screen reader knows of a control
  // on it changed.
  virtual void ControlAccessibleChanged(TControl* /*control*/, TAccessibleChange /*change*/) {}

  // The top-level control this one sits on; itself without a parent.
  TWinControl* TopLevel();
  const TWinControl* TopLevel() const;

  // Told when the control gets and loses the focus; they run OnEnter and
  // OnExit.
  virtual void DoEnter();
  virtual void DoExit();
  // Told, before its DoEnter, that a control inside this one got the
  // focus.
  virtual void FocusedWithin(TWinControl* /*control*/) {}

  void Loaded() override;

protected:
  virtual void CreateHandle();
  virtual void DestroyHandle();
  void BeforeDestruction() override;
  // Lays the children out anew.
  void SizeChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  // The client rectangle less what the control keeps for itself (bevels, a
  // caption), where aligned children go.
  virtual void AdjustClientRect(TRect& /*rect*/) const {}
  virtual void PaintNonClient(TCanvas& /*canvas*/) {}
  virtual void EraseBackground(TCanvas& canvas);
  // Told when a control leaves this top-level control's tree.
  virtual void ControlRemoved(TControl* /*control*/) {}

private:
  friend class THandlerScope;
  friend class TControl; // holds its children's repaints during an update
  // Paints the children from the index first on.
  void PaintChildren(TCanvas& canvas, size_t first);
  // Whether a visible opaque child after the one at index holds all of
  // area.
  bool CoveredAbove(size_t index, const TRect& area) const;
  // The children as they are now, for walks that run handlers.
  std::vector<TWeakRef<TControl>> ChildRefs() const;
  void TakeParentCtl3D();

  std::vector<TControl*> FControls;
  int FWindowedStart = 0;             // index of the first windowed child
  std::vector<TWinControl*> FTabList; // the windowed children in tab order
  bool FTabStop = false;
  int FWantedTabOrder = -1;
  HWND FHandle = HWND(0);
  bool FAligning = false;
  int FUpdateCount = 0;
  TRect FHeldRect; // in client coordinates
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  int FHandlerDepth = 0;
};

// A layout pass: code that walks controls and moves or sizes them runs in
// one. While any pass runs, a control whose size changes lays out what it
// holds at once (SizeChanged) but hears of the change (Resize, and so
// OnResize) only when the outermost pass ends: once, however often it
// changed, and not at all when it went meanwhile. So no handler runs while
// a pass walks the controls, and what a handler frees is freed after the
// walk. For the user-interface thread, like the controls.
class TLayoutPass {
public:
  TLayoutPass();
  // Ends the pass; the outermost tells the resized controls, in the order
  // they changed. The first exception of their handlers reaches the caller
  // once all have been told (unless one is on its way already).
  ~TLayoutPass() noexcept(false);
  TLayoutPass(const TLayoutPass&) = delete;
  TLayoutPass& operator=(const TLayoutPass&) = delete;

private:
  friend class TControl;
  // Tells the control of its new size when the outermost pass ends.
  static void Resized(TControl* control);
  int FUncaught;
};

// Marks a handler of a control's top-level window as running while the
// scope lives. Every message a window procedure gets runs in one, and so
// do the form's input routing and its modal loop; a released component of
// the window (TComponent::Release) waits until the last scope of the
// window has ended, whatever loops ran in between.
class THandlerScope {
public:
  explicit THandlerScope(TControl* control);
  ~THandlerScope();
  THandlerScope(const THandlerScope&) = delete;
  THandlerScope& operator=(const THandlerScope&) = delete;

private:
  TWeakRef<TWinControl> FTop;
};

// Frees the released components (TComponent::Release) that are due and no
// longer held by a handler of their window.
void FreeReleasedComponents();

// The application's error box for the exception in flight; set by the
// application object. Message handlers that let an exception escape end up
// here.
extern std::function<void()> HandleExceptionHook;
