// The standard controls: labels, buttons, check boxes, radio buttons, group
// boxes, edit fields and drop-down lists.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

// A text drawn on its parent. With AutoSize it takes the size of its text;
// a right-aligned label keeps its right edge as it does.
class TCustomLabel : public TControl {
public:
  explicit TCustomLabel(TComponent* AOwner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  // A transparent label draws its text only, over what lies beneath; any
  // other fills its bounds with its colour (it is opaque).
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  // The control the caption's marked letter focuses; nullptr for none, or
  // once it has gone.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* value) { FFocusControl = value; }

  bool IsBackground() const override { return true; }
  bool DialogChar(char32_t Key) override;
  void DescribeAccessible(TAccessibleNode& node) const override;

protected:
  void Paint(TCanvas& canvas) override;
  void AdjustSize() override;

private:
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FTransparent = false;
  TWeakRef<TWinControl> FFocusControl;
};

class TLabel : public TCustomLabel {
public:
  using TCustomLabel::TCustomLabel;
};

// What buttons, check boxes and radio buttons share: they are tab stops,
// take the focus when pressed and show it; Space pushes the focused one in
// and presses it when let go (a held Space presses once); Alt and the
// caption's marked letter focus and press it.
class TButtonControl : public TWinControl {
public:
  explicit TButtonControl(TComponent* AOwner);

  // What a click does, for the keyboard: a button clicks, a check box
  // toggles, a radio button becomes checked.
  void Press() { Clicked(); }
  void AccessiblePress() override { Press(); }

  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  bool DialogChar(char32_t Key) override;

protected:
  // While the left button or Space is held: whether the control is pushed
  // in (the pointer over it).
  bool Pressed() const { return (FPressed && FPointerInside) || FSpaceDown; }
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoExit() override;
  // A press released over the control.
  virtual void Clicked() { Click(); }

private:
  bool FPressed = false;
  bool FPointerInside = false;
  bool FSpaceDown = false;
};

// A push button. A click sets the form's ModalResult to the button's, when
// it has one, before OnClick runs. Enter presses the focused button; the
// default button takes the Enter and the cancel button the Esc that the
// focused control leaves.
class TButton : public TButtonControl {
public:
  explicit TButton(TComponent* AOwner);

  // The button Enter presses; it wears a black frame.
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  // The button Esc presses.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int value) { FModalResult = value; }

  void Click() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  bool DialogKey(WORD Key, TShiftState Shift) override;
  void DescribeAccessible(TAccessibleNode& node) const override;

protected:
  void EraseBackground(TCanvas& canvas) override;
  void Paint(TCanvas& canvas) override;

private:
  bool FDefault = false;
  bool FCancel = false;
  int FModalResult = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box. A change of its state, by a click or by setting Checked or
// State, runs OnClick (not while the design is being loaded).
class TCustomCheckBox : public TButtonControl {
public:
  explicit TCustomCheckBox(TComponent* AOwner);

  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState value);
  // A click goes unchecked, checked, grey (only when allowed), unchecked.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value) { FAllowGrayed = value; }
  // taRightJustify puts the text right of the box, taLeftJustify left of it.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  void DescribeAccessible(TAccessibleNode& node) const override;

protected:
  void Paint(TCanvas& canvas) override;
  void Clicked() override;

private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
public:
  using TCustomCheckBox::TCustomCheckBox;
};

// A radio button: checking one unchecks the others of its group. Becoming
// checked runs OnClick; being unchecked by another of the group does not.
// The checked button is the group's tab stop; while it has the focus the
// arrows move the focus, and the check, along the group, round from the
// last to the first.
class TRadioButton : public TButtonControl {
public:
  explicit TRadioButton(TComponent* AOwner);

  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  // The group: with 0 the radio buttons of the same parent that have 0;
  // otherwise every radio button of the same window with this number,
  // whatever panel or group box it sits in.
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value) { FGroupIndex = value; }

  void KeyDown(WORD& Key, TShiftState Shift) override;
  void DescribeAccessible(TAccessibleNode& node) const override;

protected:
  void Paint(TCanvas& canvas) override;
  void Clicked() override;

private:
  // The buttons of the group, this one among them, in the window's order.
  std::vector<TRadioButton*> Group();

  bool FChecked = false;
  int FGroupIndex = 0;
};

// A frame with a caption around other controls.
class TCustomGroupBox : public TWinControl {
public:
  explicit TCustomGroupBox(TComponent* AOwner);

  bool IsBackground() const override { return true; }
  void DescribeAccessible(TAccessibleNode& node) const override {
    node.Role = TAccessibleRole::Group;
  }

protected:
  void AdjustClientRect(TRect& rect) const override;
  void Paint(TCanvas& canvas) override;
};

class TGroupBox : public TCustomGroupBox {
public:
  using TCustomGroupBox::TCustomGroupBox;
};

// A one-line text field; a tab stop.
class TCustomEdit : public TWinControl {
public:
  explicit TCustomEdit(TComponent* AOwner);

  const std::string& Text() const { return Caption(); }
  // Runs OnChange when the text changes.
  void SetText(const std::string& value);
  TNotifyEvent OnChange;

  TRect ClientBounds() const override;

protected:
  void PaintNonClient(TCanvas& canvas) override;
  void Paint(TCanvas& canvas) override;
};

class TEdit : public TCustomEdit {
public:
  using TCustomEdit::TCustomEdit;
};

class TDropDownList;

// A drop-down list of texts with one selected (ItemIndex, -1 for none); a
// tab stop. Focused, it takes the arrows, Home, End, PageUp and PageDown,
// and a letter selects the next item that begins with it; a click, Alt and
// an arrow or F4 drop the list down over the other windows (a
// TDropDownList), where the user chooses. A choice the user makes runs
// OnChange.
class TCustomComboBox : public TWinControl {
public:
  explicit TCustomComboBox(TComponent* AOwner);

  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(std::vector<std::string> value);
  int ItemIndex() const { return FItemIndex; }
  // An index that names no item selects none. Runs no OnChange.
  void SetItemIndex(int value);
  // The selected item's text, or empty.
  std::string Text() const;
  // How many items the list shows at once, and PageUp and PageDown move.
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int value) { FDropDownCount = value < 1 ? 1 : value; }
  // Drops the list down below the control, or closes it.
  void DropDown();
  void CloseUp();
  bool DroppedDown() const;
  // The list while it is dropped down; nullptr otherwise.
  TDropDownList* List() const;
  TNotifyEvent OnChange;

  TRect ClientBounds() const override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void DescribeAccessible(TAccessibleNode& node) const override;

protected:
  void PaintNonClient(TCanvas& canvas) override;
  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // Selects the item as the user's choice: OnChange when it changed.
  void Choose(int index);

private:
  std::vector<std::string> FItems;
  int FItemIndex = -1;
  int FDropDownCount = 8;
  TWeakRef<TDropDownList> FList;
};

class TComboBox : public TCustomComboBox {
public:
  using TCustomComboBox::TCustomComboBox;
};
