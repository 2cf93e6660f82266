// A form's mouse and keyboard routing: the control under the mouse or
// holding it, the focused control, the dialog keys.
#include "platform/vcl/forms.h"

#include <algorithm>

#include "platform/user/msgloop.h"

namespace {

TShiftState ShiftFromKeys(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & MK_LBUTTON)
    shift |= ssLeft;
  if (keys & MK_RBUTTON)
    shift |= ssRight;
  if (keys & MK_SHIFT)
    shift |= ssShift;
  if (keys & MK_CONTROL)
    shift |= ssCtrl;
  if (keys & MK_MBUTTON)
    shift |= ssMiddle;
  return shift;
}

// The keys held, as a key message's lParam carries them.
TShiftState ShiftFromKeyFlags(LPARAM flags) {
  TShiftState shift = 0;
  if (flags & KF_SHIFTDOWN)
    shift |= ssShift;
  if (flags & KF_CTRLDOWN)
    shift |= ssCtrl;
  if (flags & KF_ALTDOWN)
    shift |= ssAlt;
  return shift;
}

} // namespace

void TForm::SetActiveControl(TWinControl* value) {
  if (value == FActiveControl)
    return;
  TWeakRef<TForm> self(this);
  TWinControl* old = FActiveControl;
  // Stored before the old control hears of it, so its exit handler sees the new focus and may move
  // it again, in a nested call.
  FActiveControl = value;
  if (old)
    old->DoExit();
  // The exit handler may have freed the form or moved the focus elsewhere. A nested call has then
  // told the controls concerned itself, and going on would announce a focus that no longer holds.
  if (!self || !value || value != FActiveControl)
    return;
  value->AccessibleChanged(TAccessibleChange::Focus);
  TWeakRef<TWinControl> entered(value);
  for (TWinControl* p = value->Parent(); p && entered; p = p->Parent())
    p->FocusedWithin(value);
  // FocusedWithin may move the focus or free the control as well, so DoEnter runs just for a
  // control that still has it.
  if (self && entered && value == FActiveControl)
    value->DoEnter();
}

void TForm::MouseMessage(const TMessage& Message) {
  struct TKind {
    TMouseAction Action;
    TMouseButton Button;
  };
  TKind kind;
  switch (Message.Msg) {
  case WM_MOUSEMOVE:
    kind = {maMove, mbLeft};
    break;
  case WM_LBUTTONDOWN:
    kind = {maDown, mbLeft};
    break;
  case WM_LBUTTONUP:
    kind = {maUp, mbLeft};
    break;
  case WM_LBUTTONDBLCLK:
    kind = {maDoubleClick, mbLeft};
    break;
  case WM_RBUTTONDOWN:
    kind = {maDown, mbRight};
    break;
  case WM_RBUTTONUP:
    kind = {maUp, mbRight};
    break;
  case WM_RBUTTONDBLCLK:
    kind = {maDoubleClick, mbRight};
    break;
  case WM_MBUTTONDOWN:
    kind = {maDown, mbMiddle};
    break;
  case WM_MBUTTONUP:
    kind = {maUp, mbMiddle};
    break;
  case WM_MBUTTONDBLCLK:
    kind = {maDoubleClick, mbMiddle};
    break;
  default:
    kind = {maLeave, mbLeft};
    break;
  }
  MouseInput(kind.Action, kind.Button, ShiftFromKeys(Message.WParam), PointParamX(Message.LParam),
             PointParamY(Message.LParam));
}

// Goes down from the form, turning p into the coordinates of each control it enters, and returns
// the innermost one. With nothing under the point it returns the form itself, so the result is
// never null and CursorAt can use it unchecked.
TControl* TForm::ControlAtPoint(TPoint p, TPoint* local) {
  TWinControl* w = this;
  for (;;) {
    TControl* c = w->ControlAtPos(p);
    if (!c)
      break;
    p = {p.X - c->Left(), p.Y - c->Top()};
    auto* cw = dynamic_cast<TWinControl*>(c);
    if (!cw) {
      if (local)
        *local = p;
      return c;
    }
    TRect cb = cw->ClientBounds();
    // Children are placed in the client area: a point (40, 10) in a control whose client bounds
    // start at (2, 2) becomes (38, 8) for the next search.
    p = {p.X - cb.Left, p.Y - cb.Top};
    w = cw;
    // A point on the border belongs to the control itself.
    if (!w->ClientRect().Contains(p))
      break;
  }
  if (local)
    *local = p;
  return w;
}

TCursor TForm::CursorAt(TPoint p) {
  return ControlAtPoint(p)->Cursor();
}

std::string TForm::HintAt(TPoint p) {
  TControl* control = ControlAtPoint(p);
  while (control && control->Hint().empty())
    control = control->Parent();
  // ShowHint is looked for from the control that has the hint outwards, so a parent can turn it on
  // for the controls inside it.
  for (TControl* c = control; c; c = c->Parent())
    if (c->ShowHint())
      return control->Hint().substr(0, control->Hint().find('|'));
  return "";
}

// Posts the input to the message loop instead of handling it here. A form without a handle drops
// it.
void TForm::Input(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!HandleAllocated())
    return;
  if (msg == WM_MOUSEMOVE)
    MessageLoop::PostMouseMove(Handle(), wParam, lParam);
  else
    MessageLoop::PostInput(Handle(), msg, wParam, lParam);
}

void TForm::MouseInput(TMouseAction action, TMouseButton button, TShiftState shift, int x, int y) {
  // Every handler called here may free the control, or the form: after
  // each, what is gone is left alone.
  THandlerScope input(this);
  TWeakRef<TForm> self(this);
  try {
    if (action == maLeave) {
      if (TControl* c = FMouseControl) {
        FMouseControl = nullptr;
        c->MouseLeave();
      }
      return;
    }
    TControl* found;
    TPoint local;
    // While a control holds the mouse it gets the moves and clicks even from outside its bounds:
    // the mouse at (5, 5) is (-5, -35) for a control at (10, 40). Enter and leave for other
    // controls wait until the left button is released.
    if (FCaptureControl) {
      found = FCaptureControl;
      TPoint origin = found->OriginIn(this);
      local = {x - origin.X, y - origin.Y};
    } else {
      found = ControlAtPoint({x, y}, &local);
      if (found != FMouseControl) {
        TWeakRef<TControl> entered(found);
        TControl* old = FMouseControl;
        FMouseControl = found;
        if (old)
          old->MouseLeave();
        if (!self || !entered || FMouseControl != found)
          return; // the leave took the control away
        found->MouseEnter();
      }
    }
    TWeakRef<TControl> target(found);
    switch (action) {
    case maDown:
    case maDoubleClick:
      // A click ends a move or size from the keyboard where it is.
      EndTracking(true);
      if (button == mbLeft)
        FCaptureControl = found;
      if (action == maDoubleClick) {
        found->DblClick();
        shift |= ssDouble;
      }
      if (target)
        target->MouseDown(button, shift, local.X, local.Y);
      break;
    case maMove:
      found->MouseMove(shift, local.X, local.Y);
      break;
    case maUp: {
      if (button == mbLeft)
        FCaptureControl = nullptr;
      // A right click on the form's background opens its system menu.
      bool menu = button == mbRight && found->IsBackground();
      found->MouseUp(button, shift, local.X, local.Y);
      // The control may be gone after MouseUp, so whether it was the background was settled
      // before; the form alone has to be alive here.
      if (menu && self)
        PopupSystemMenu(x, y);
      break;
    }
    default:
      break;
    }
  } catch (...) {
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
}

void TForm::KeyInput(bool down, WPARAM key, LPARAM flags) {
  THandlerScope input(this);
  TWeakRef<TForm> self(this);
  TShiftState shift = ShiftFromKeyFlags(flags);
  try {
    // A move or size from the keyboard takes the keys until it ends, and key releases are dropped
    // meanwhile.
    if (FTrackMode != tmNone) {
      if (down)
        TrackKey(key);
      return;
    }
    if (down && (shift & ssAlt) && key == VK_SPACE) {
      PopupSystemMenu(0, 0);
      return;
    }
    if (down && (shift & ssAlt) && key == VK_F4) {
      SysCommand(SC_CLOSE);
      return;
    }
    // The focused control first; a focus on a control that can no longer
    // take it counts as none.
    TWinControl* target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : this;
    // KeyDown can take the key by setting left to 0, as an OnKeyDown handler does. What is left
    // goes on as a dialog key, but only for a press, not a release.
    WORD left = WORD(key);
    if (down)
      target->KeyDown(left, shift);
    else
      target->KeyUp(left, shift);
    if (!self || !down || left == 0)
      return;
    HandleDialogKey(left, shift);
  } catch (...) {
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
}

void TForm::HandleDialogKey(WORD key, TShiftState shift) {
  if (key == VK_TAB && !(shift & (ssAlt | ssCtrl))) {
    SelectNext(!(shift & ssShift));
    return;
  }
  if ((shift & ssCtrl) && (key == VK_TAB || key == VK_NEXT || key == VK_PRIOR)) {
    // Pages to switch: the focused control, then the controls around it.
    std::vector<TWeakRef<TWinControl>> around;
    // Held weakly, since a control asked by DialogKey may free the others before their turn.
    // Without a usable focus the list stays empty and the key does nothing.
    if (FActiveControl && FActiveControl->CanFocus())
      for (TWinControl* c = FActiveControl; c && c != this; c = c->Parent())
        around.emplace_back(c);
    for (const TWeakRef<TWinControl>& c : around)
      if (c && c->DialogKey(key, shift))
        return;
    return;
  }
  if (key == VK_RETURN || key == VK_ESCAPE) {
    std::vector<TWinControl*> controls;
    GetTabOrderList(controls);
    std::vector<TWeakRef<TWinControl>> offered(controls.begin(), controls.end());
    // The first control in tab order that can take the focus and accepts the key ends the search,
    // so a disabled or hidden button is passed over.
    for (TWinControl* c : offered)
      if (c && c->CanFocus() && c->DialogKey(key, shift))
        return;
    return;
  }
  // A caption's marked letter, with Alt or alone: the focused control took
  // no letter.
  bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (letter && !(shift & ssCtrl))
    OfferDialogChar(char32_t(key));
}

void TForm::OfferDialogChar(char32_t key) {
  // The windowed controls in tab order, then the others (labels) in the
  // order of the parent tree; what a control does may take others away.
  std::vector<TWinControl*> windowed;
  GetTabOrderList(windowed);
  std::vector<TWeakRef<TControl>> offered(windowed.begin(), windowed.end());
  std::vector<TWinControl*> parents{this};
  // parents grows while it is walked, which visits the tree level by level. An index stays valid
  // when push_back moves the elements; an iterator would not.
  for (size_t i = 0; i < parents.size(); ++i)
    for (int j = 0; j < parents[i]->ControlCount(); ++j) {
      TControl* c = parents[i]->Controls(j);
      if (auto* w = dynamic_cast<TWinControl*>(c))
        parents.push_back(w);
      else
        offered.emplace_back(c);
    }
  for (TControl* c : offered) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (c && (!w || w->CanFocus()) && c->DialogChar(key))
      return;
  }
}

void TForm::CharInput(char32_t ch, LPARAM flags) {
  THandlerScope input(this);
  try {
    // Ctrl with Alt is how AltGr arrives, which types characters, so that is not taken for a
    // marked letter. The upper case lets ä and Ä reach the same caption.
    if ((flags & KF_ALTDOWN) && !(flags & KF_CTRLDOWN))
      OfferDialogChar(UpperChar(ch));
  } catch (...) {
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
}

void TForm::SelectNext(bool forward) {
  std::vector<TWinControl*> all;
  GetTabOrderList(all);
  std::vector<TWinControl*> stops;
  for (TWinControl* c : all)
    if (c->TabStop() && c->CanFocus())
      stops.push_back(c);
  if (stops.empty())
    return;
  ptrdiff_t n = ptrdiff_t(stops.size());
  auto found = std::find(stops.begin(), stops.end(), FActiveControl);
  // -1 stands for a focus outside the stops. With four stops, forward goes from -1 to 0 and from 3
  // round to 0; backward goes from 0 or -1 to 3.
  ptrdiff_t at = found == stops.end() ? -1 : found - stops.begin();
  if (forward)
    at = (at + 1) % n;
  else
    at = at <= 0 ? n - 1 : at - 1;
  SetActiveControl(stops[size_t(at)]);
}
