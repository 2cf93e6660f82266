// Popup windows: windows that open over all others at a place of the
// screen, without frame or caption, take the keyboard while they are open
// and close when the user clicks outside them (the display sends
// WM_CANCELMODE), presses Esc or makes a choice. They do not take the
// activation from the window they belong to. The drop-down list of a combo
// box and a window's system menu are popups.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"

class TPopupWindow : public TForm {
public:
  explicit TPopupWindow(TComponent* AOwner);

  // Opens the popup with its top-left corner at a point of the screen, or
  // moves it there when it is open.
  void Popup(TPoint at, int width, int height);
  // Closes it: hides it, then runs OnCloseUp. Nothing when it is closed.
  void CloseUp();
  TNotifyEvent OnCloseUp;

  // Esc closes the popup.
  void KeyDown(WORD& Key, TShiftState Shift) override;
  bool IsBackground() const override { return false; }

protected:
  void CreateHandle() override;
};

// The list of a combo box while it is dropped down: the items, rows at a
// time with a scroll bar when there are more, the one under the pointer or
// chosen by the keys highlighted. A click on an item or Enter chooses the
// highlighted one and closes the list.
class TDropDownList : public TPopupWindow {
public:
  explicit TDropDownList(TComponent* AOwner);

  // Opens the list at a point of the screen, width wide, with the items in
  // the font and index highlighted.
  void DropDown(TPoint at, int width, const std::vector<std::string>& items, int index, int rows,
                const TFont& font);
  int ItemIndex() const { return FIndex; }
  int TopIndex() const { return FTop; }
  int Rows() const { return FRows; }
  int ItemHeight() const { return FItemHeight; }
  // The user chose an item; the list has closed.
  std::function<void(int index)> OnChoose;

  void KeyDown(WORD& Key, TShiftState Shift) override;

protected:
  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  bool HasScrollBar() const { return int(FItems.size()) > FRows; }
  // The item at a point of the list; -1 for none (the scroll bar, outside).
  int ItemAt(int X, int Y) const;
  void Highlight(int index);
  void ScrollTo(int top);
  void Choose();

  std::vector<std::string> FItems;
  int FIndex = -1;
  int FTop = 0;
  int FRows = 1;
  int FItemHeight = 13;
};

// A window's system menu (GetSystemMenu), opened at a point of the screen:
// its items with their check marks, greyed items that cannot be chosen,
// separators. The pointer or the arrows highlight an item; a click on it or
// Enter chooses it, which closes the menu and sends the window its command
// as WM_SYSCOMMAND. A screen reader knows it as a menu of its items, the
// highlighted one focused, and chooses them as a click does.
class TSystemMenuPopup : public TPopupWindow {
public:
  // The menu of the form, which owns the popup.
  explicit TSystemMenuPopup(TForm* form);

  std::vector<uint64_t> AccessibleControls() override;
  std::vector<uint64_t> AccessibleChildren(uint64_t parent) override {
    return parent ? std::vector<uint64_t>() : AccessibleControls();
  }
  uint64_t AccessibleParent(uint64_t) override { return 0; }
  bool DescribeAccessible(uint64_t id, TAccessibleNode& node) override;
  void AccessibleAction(uint64_t id) override;
  void AccessibleFocus(uint64_t id) override;
  TAccessibleWindowRole AccessibleWindowRole() const override {
    return TAccessibleWindowRole::Menu;
  }

  void Open(TPoint at);
  // The highlighted item's place in the menu; -1 for none.
  int Highlighted() const { return FHighlighted; }
  // Where an item lies in the popup's client area.
  TRect ItemRect(int index) const;

  void KeyDown(WORD& Key, TShiftState Shift) override;

protected:
  void Paint(TCanvas& canvas) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  struct TItem {
    UINT Command;
    std::string Text;
    UINT State;
    TRect Bounds;
    uint64_t AccessibleId;
  };
  int ItemAt(int X, int Y) const;
  // The item a screen reader knows by the id; -1 for none.
  int ItemOf(uint64_t id) const;
  bool Selectable(int index) const;
  void Highlight(int index);
  void Step(int direction);
  void Choose(int index);

  HWND FWindow;
  std::vector<TItem> FItems;
  int FHighlighted = -1;
};
