// Menus and the system menu of each window.
#include "platform/user/menus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/winuser.h"
#include "platform/win/handletable.h"

namespace {

struct TItem {
  UINT Flags;
  UINT Id;
  std::string Text;
};

struct TMenuTable {
  std::mutex Lock;
  THandleTable<std::vector<TItem>> Menus{0x2000, 0xFFFFFFFF};
  std::map<uint32_t, uint32_t> SystemMenus; // window -> menu
};

TMenuTable& Table() {
  static TMenuTable table;
  return table;
}

std::vector<TItem> StandardSystemMenu() {
  return {{MF_STRING | MF_GRAYED, SC_RESTORE, "&Restore"},
          {MF_STRING, SC_MOVE, "&Move"},
          {MF_STRING, SC_SIZE, "&Size"},
          {MF_STRING, SC_MINIMIZE, "Mi&nimize"},
          {MF_STRING, SC_MAXIMIZE, "Ma&ximize"},
          {MF_SEPARATOR, 0, ""},
          {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}};
}

// The item by command or by position; nullptr when there is none.
TItem* FindItem(std::vector<TItem>& items, UINT item, UINT flags) {
  // Separators count as positions but are passed over by command: their Id is 0, which would
  // otherwise answer to command 0.
  if (flags & MF_BYPOSITION)
    return item < items.size() ? &items[item] : nullptr;
  auto it = std::find_if(items.begin(), items.end(),
                         [&](const TItem& i) { return !(i.Flags & MF_SEPARATOR) && i.Id == item; });
  return it == items.end() ? nullptr : &*it;
}

// The item that flags, id and text describe; false for what these menus
// cannot hold.
bool MakeItem(UINT flags, UINT id, LPCSTR text, TItem& out) {
  if (flags & MF_POPUP)
    return false;
  // Only these state bits are stored; MF_CHECKED | MF_BYPOSITION, for example, keeps MF_CHECKED
  // alone.
  constexpr UINT kept = MF_GRAYED | MF_DISABLED | MF_CHECKED;
  if (flags & MF_SEPARATOR) {
    out = {MF_SEPARATOR, 0, ""};
    return true;
  }
  if (text == nullptr)
    return false;
  out = {flags & kept, id, text};
  return true;
}

} // namespace

// Gives a window its own copy of the standard menu on first demand and the same handle afterwards.
// A revert removes that copy, so the old handle stops working and the next plain call builds a
// fresh menu.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
  if (!IsWindow(hWnd))
    return HMENU(0);
  TMenuTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.SystemMenus.find(uint32_t(hWnd));
  if (bRevert) {
    if (it != t.SystemMenus.end()) {
      t.Menus.Remove(it->second);
      t.SystemMenus.erase(it);
    }
    return HMENU(0);
  }
  if (it != t.SystemMenus.end())
    return HMENU(it->second);
  uint32_t menu = t.Menus.Add(StandardSystemMenu());
  t.SystemMenus[uint32_t(hWnd)] = menu;
  return HMENU(menu);
}

void DestroyWindowMenus(HWND hWnd) {
  // Must run while hWnd is still a window: GetSystemMenu returns early for any other handle and
  // would leave the entry in the table.
  GetSystemMenu(hWnd, TRUE);
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT uIDNewItem, LPCSTR lpNewItem) {
  TMenuTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  std::vector<TItem>* menu = t.Menus.Find(uint32_t(hMenu));
  TItem item;
  if (!menu || !MakeItem(uFlags, uIDNewItem, lpNewItem, item))
    return FALSE;
  menu->push_back(std::move(item));
  return TRUE;
}

BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT uIDNewItem, LPCSTR lpNewItem) {
  TMenuTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  std::vector<TItem>* menu = t.Menus.Find(uint32_t(hMnu));
  if (!menu)
    return FALSE;
  TItem* old = FindItem(*menu, uPosition, uFlags);
  // Built apart from the old item, so that a refused change leaves the old one as it was. An
  // accepted one replaces flags, id and text together: a check mark not repeated in uFlags is
  // gone.
  TItem item;
  if (!old || !MakeItem(uFlags & ~MF_BYPOSITION, uIDNewItem, lpNewItem, item))
    return FALSE;
  *old = std::move(item);
  return TRUE;
}

int GetMenuItemCount(HMENU hMenu) {
  TMenuTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  std::vector<TItem>* menu = t.Menus.Find(uint32_t(hMenu));
  // -1 tells an unknown menu from an empty one, which gives 0.
  return menu ? int(menu->size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  TMenuTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  std::vector<TItem>* menu = t.Menus.Find(uint32_t(hMenu));
  if (!menu || nPos < 0 || size_t(nPos) >= menu->size())
    return 0xFFFFFFFF;
  return (*menu)[size_t(nPos)].Id;
}

int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  TMenuTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  std::vector<TItem>* menu = t.Menus.Find(uint32_t(hMenu));
  if (!menu)
    return 0;
  const TItem* item = FindItem(*menu, uIDItem, flags);
  if (!item)
    return 0;
  // A null buffer asks for the length without the terminator, whatever cchMax is.
  if (lpString == nullptr)
    return int(item->Text.size());
  if (cchMax <= 0)
    return 0;
  // One place is kept for the terminator: 12 characters into a buffer of 5 copy min(12, 4) = 4.
  // The test above keeps cchMax - 1 from going negative and turning into a huge size_t.
  size_t n = std::min(item->Text.size(), size_t(cchMax - 1));
  std::memcpy(lpString, item->Text.data(), n);
  lpString[n] = '\0';
  return int(n);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  TMenuTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  std::vector<TItem>* menu = t.Menus.Find(uint32_t(hMenu));
  if (!menu)
    return 0xFFFFFFFF;
  const TItem* item = FindItem(*menu, uId, uFlags);
  return item ? item->Flags : 0xFFFFFFFF;
}
