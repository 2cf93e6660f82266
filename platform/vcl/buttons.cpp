/*
 * Runs a push button that can also latch down as one of a group. FDown holds the latched state and
 * FState the face that Paint draws; a press by mouse or space bar first changes only the face, and
 * the release settles it and, when it counts as a click, calls Click. Buttons with the same parent
 * and the same nonzero FGroupIndex form a group: ApplyDown decides whether one may change, and
 * UpdateExclusive then lifts the others. Inherited calls may destroy the button, so the key and
 * mouse handlers check a weak reference before they touch a member again.
 */
#include "platform/vcl/buttons.h"

#include "platform/vcl/look.h"

TSpeedButton::TSpeedButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 23, 22);
  SetTabStop(true);
}

void TSpeedButton::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TSpeedButton> self(this);
  TWinControl::KeyDown(Key, Shift);
  if (!self || Key != VK_SPACE || (Shift & (ssAlt | ssCtrl)))
    return;
  // Zero marks the key as handled, also for the repeats of a held space bar, which FSpaceDown
  // stops below.
  Key = 0;
  if (FSpaceDown || !Enabled())
    return;
  FSpaceDown = true;
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
}

void TSpeedButton::KeyUp(WORD& Key, TShiftState Shift) {
  TWeakRef<TSpeedButton> self(this);
  TWinControl::KeyUp(Key, Shift);
  if (!self || Key != VK_SPACE || !FSpaceDown)
    return;
  Key = 0;
  // Cleared before Press, whose Click may destroy the button.
  FSpaceDown = false;
  Press();
}

void TSpeedButton::Press() {
  TWeakRef<TSpeedButton> self(this);
  if (FGroupIndex != 0)
    SetDown(!Down());
  if (!self)
    return;
  FState = FDown ? bsExclusive : bsUp;
  Invalidate();
  Click();
}

void TSpeedButton::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = FGroupIndex != 0 ? TAccessibleRole::ToggleButton : TAccessibleRole::PushButton;
  node.Checkable = FGroupIndex != 0;
  node.Checked = node.Pressed = FDown;
  node.Action = FGroupIndex != 0 ? "toggle" : "press";
}

void TSpeedButton::AccessiblePress() {
  // Press does not test Enabled itself.
  if (Enabled())
    Press();
}

void TSpeedButton::DoExit() {
  // Losing the focus with the space bar held abandons the press: no Click follows, and a later
  // KeyUp finds FSpaceDown false.
  if (FSpaceDown) {
    FSpaceDown = false;
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  TWinControl::DoExit();
}

void TSpeedButton::SetGroupIndex(int value) {
  if (value == FGroupIndex)
    return;
  FGroupIndex = value;
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
  if (value == FAllowAllUp)
    return;
  FAllowAllUp = value;
  UpdateExclusive();
}

void TSpeedButton::ApplyDown(bool value) {
  if (FGroupIndex == 0)
    value = false;
  if (value == FDown)
    return;
  // Past the equality test, a set FDown means a request to release, which is refused unless the
  // group may have all its buttons up.
  if (FDown && !FAllowAllUp)
    return;
  FDown = value;
  FState = value ? bsExclusive : bsUp;
  Invalidate();
  AccessibleChanged(TAccessibleChange::State);
  if (value)
    UpdateExclusive();
}

void TSpeedButton::SetFlat(bool value) {
  if (value == FFlat)
    return;
  FFlat = value;
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value) {
  if (value == FLayout)
    return;
  FLayout = value;
  Invalidate();
}

void TSpeedButton::SetMargin(int value) {
  if (value == FMargin || value < -1)
    return;
  FMargin = value;
  Invalidate();
}

void TSpeedButton::SetSpacing(int value) {
  if (value == FSpacing)
    return;
  FSpacing = value;
  Invalidate();
}

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !Parent())
    return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (!other || other == this || other->FGroupIndex != FGroupIndex)
      continue;
    if (FDown && other->FDown) {
      // Set directly, because ApplyDown would refuse to release the button where FAllowAllUp is
      // false.
      other->FDown = false;
      other->FState = bsUp;
      other->Invalidate();
      other->AccessibleChanged(TAccessibleChange::State);
    }
    // The other members take over the setting of the button that ran this, so the group follows
    // one rule.
    other->FAllowAllUp = FAllowAllUp;
  }
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWeakRef<TSpeedButton> self(this);
  TWinControl::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft || !Enabled())
    return;
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  TWeakRef<TSpeedButton> self(this);
  TWinControl::MouseMove(Shift, X, Y);
  if (!self || !FDragging)
    return;
  // A latched button keeps its face; another one looks pressed only while the pointer is over it.
  TButtonState state = FDown ? bsExclusive : ClientRect().Contains({X, Y}) ? bsDown : bsUp;
  if (state != FState) {
    FState = state;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWeakRef<TSpeedButton> self(this);
  TWinControl::MouseUp(Button, Shift, X, Y);
  if (!self || !FDragging || Button != mbLeft)
    return;
  FDragging = false;
  bool click = ClientRect().Contains({X, Y});
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (click) {
    ApplyDown(!FDown);
    // A button that stays down where its group allows no other state.
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  } else {
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  // A release outside the button is no click. Inside, Click runs even when ApplyDown refused the
  // change, and it comes last because its handler may destroy the button.
  if (click)
    Click();
}

void TSpeedButton::MouseEnter() {
  FMouseInControl = true;
  if (FFlat)
    Invalidate();
}

void TSpeedButton::MouseLeave() {
  FMouseInControl = false;
  if (FFlat)
    Invalidate();
}

void TSpeedButton::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  bool pushed = FState == bsDown || FState == bsExclusive;
  canvas.Brush()->SetStyle(bsSolid);
  if (FFlat) {
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(r);
    if (pushed)
      Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
    else if (FMouseInControl && Enabled())
      Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
  } else {
    DrawButtonFace(canvas, r, pushed);
  }
  // A button latched down shows a dithered face.
  if (FState == bsExclusive && !(FFlat && FMouseInControl)) {
    // The start offset picks the pixels whose x + y is even, whatever r.Left is: with Left 1, row
    // 1 starts at x = 1 and row 2 at x = 2.
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left + (y + r.Left) % 2; x < r.Right; x += 2)
        canvas.SetPixel(x, y, clBtnHighlight);
  }
  canvas.Font()->Assign(*Font());
  TPoint size = CaptionExtent(canvas, Caption());
  // Centred on both axes at first: a caption 11 wide in a width of 23 starts at 6. A margin of 0
  // or more then replaces one axis only; with blGlyphRight and margin 4, x becomes 23 - 4 - 11 =
  // 8.
  int x = (Width() - size.X) / 2, y = (Height() - size.Y) / 2;
  if (FMargin >= 0) {
    switch (FLayout) {
    case blGlyphLeft:
      x = FMargin;
      break;
    case blGlyphRight:
      x = Width() - FMargin - size.X;
      break;
    case blGlyphTop:
      y = FMargin;
      break;
    case blGlyphBottom:
      y = Height() - FMargin - size.Y;
      break;
    }
  }
  int shift = pushed ? 1 : 0;
  // The clip holds for the caption only; Restore lifts it before the focus frame is drawn on top.
  canvas.Save();
  canvas.IntersectClip(r);
  DrawCaption(canvas, x + shift, y + shift, Caption(), Enabled());
  canvas.Restore();
  if (Focused())
    DrawFocusFrame(canvas, ClientRect().Inflate(-3, -3));
}
