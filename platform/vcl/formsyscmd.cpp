// A form's system commands and its system menu.
#include "platform/vcl/forms.h"

#include "platform/vcl/popups.h"

void TForm::SysCommand(UINT command) {
  // Windows keeps the low four bits of a system command for its own use, so they are masked off
  // before comparing: 0xF012 still counts as SC_MOVE, 0xF010.
  switch (command & 0xFFF0) {
  case SC_CLOSE:
    Close();
    break;
  case SC_MINIMIZE:
    SetWindowState(wsMinimized);
    break;
  case SC_MAXIMIZE:
    SetWindowState(wsMaximized);
    break;
  case SC_MOVE:
    BeginTracking(tmMove);
    break;
  case SC_SIZE:
    BeginTracking(tmSize);
    break;
  case SC_RESTORE:
    // A minimised window comes back as it was before.
    SetWindowState(FWindowState == wsMinimized ? FUnminimizedState : wsNormal);
    break;
  default:
    break;
  }
}

TForm* TForm::SystemMenu() const {
  TForm* menu = FSystemMenu;
  return menu && menu->Visible() ? menu : nullptr;
}

void TForm::PopupSystemMenu(int x, int y) {
  if (GetMenuItemCount(GetSystemMenu(Handle(), FALSE)) <= 0)
    return;
  if (TForm* open = FSystemMenu)
    static_cast<TPopupWindow*>(open)->CloseUp();
  auto* menu = new TSystemMenuPopup(this);
  FSystemMenu = menu;
  // The menu is let go with Release, not Free, since this handler runs while the menu is closing
  // and the object must stay whole until it returns.
  menu->OnCloseUp = [menu](TObject*) { menu->Release(); };
  menu->Open(ClientToScreen({x, y}));
}
