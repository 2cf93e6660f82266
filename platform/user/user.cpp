// Message boxes, icons and the notification area.
#include <map>
#include <mutex>
#include <optional>

#include "platform/display/desktop.h"
#include "platform/user/iconreach.h"
#include "platform/user/icons.h"
#include "platform/user/msgloop.h"
#include "platform/user/shellapi.h"
#include "platform/user/winuser.h"
#include "platform/win/handletable.h"
#include "platform/win/trace.h"

const HINSTANCE HInstance = HINSTANCE(0x400000);

namespace {

// One lock guards the icon resources by name, the loaded icons by handle and the record of the
// tray icon, which is empty while none is recorded.
struct TIconTables {
  std::mutex Lock;
  std::map<std::string, std::vector<TIconImage>> Resources;
  THandleTable<std::vector<TIconImage>> Loaded{0x1000, 0xFFFFFFFF};
  std::optional<NOTIFYICONDATAA> TrayIcon;
};

// Built on the first call, so a registration that runs during static initialization elsewhere
// finds the tables ready.
TIconTables& Icons() {
  static TIconTables tables;
  return tables;
}

void TraceTray(const char* event, const NOTIFYICONDATAA& data) {
  Trace::Event(event, {Trace::Number("hwnd", data.hWnd), Trace::Number("id", data.uID),
                       Trace::Number("flags", data.uFlags),
                       Trace::Number("message", data.uCallbackMessage),
                       Trace::Number("icon", data.hIcon), Trace::Text("tip", TrayTip(data))});
}

} // namespace

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  // Once the session has ended the program is on its way out: a box would
  // hold it up, so none is shown, as if it had been closed.
  if (MessageLoop::SessionEnded())
    return TDesktop::ClosingAnswer(uType);
  // A std::string must not be built from a null pointer, so null text becomes empty and a null
  // caption becomes "Error".
  std::string text = lpText ? lpText : "";
  std::string caption = lpCaption ? lpCaption : "Error";
  Trace::Event("messagebox-open", {Trace::Text("caption", caption), Trace::Number("flags", uType),
                                   Trace::Text("text", text)});
  int answer = Desktop().MessageBox(hWnd, text, caption, uType);
  Trace::Event("messagebox", {Trace::Text("caption", caption), Trace::Number("flags", uType),
                              Trace::Text("text", text), Trace::Number("answer", answer)});
  return answer;
}

void RegisterIconResource(const std::string& name, std::vector<TIconImage> images) {
  TIconTables& t = Icons();
  std::lock_guard<std::mutex> guard(t.Lock);
  t.Resources[name] = std::move(images);
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  // The null test comes before the map lookup, which builds a std::string from the name. The match
  // is exact, case included.
  if (hInstance != HInstance || lpIconName == nullptr)
    return HICON(0);
  TIconTables& t = Icons();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.Resources.find(lpIconName);
  if (it == t.Resources.end())
    return HICON(0);
  return HICON(t.Loaded.Add(it->second));
}

BOOL DestroyIcon(HICON hIcon) {
  TIconTables& t = Icons();
  std::lock_guard<std::mutex> guard(t.Lock);
  return t.Loaded.Remove(uint32_t(hIcon)) ? TRUE : FALSE;
}

const std::vector<TIconImage>* IconImages(HICON icon) {
  TIconTables& t = Icons();
  std::lock_guard<std::mutex> guard(t.Lock);
  return t.Loaded.Find(uint32_t(icon));
}

std::string TrayTip(const NOTIFYICONDATAA& data) {
  size_t n = 0;
  // The bound is tested first: a tip without a zero stops at n = 64, and szTip[64] is not read.
  while (n < sizeof data.szTip && data.szTip[n] != '\0')
    ++n;
  return std::string(data.szTip, n);
}

void PostTrayMouse(const NOTIFYICONDATAA& data, std::initializer_list<UINT> mouseMessages) {
  if (!(data.uFlags & NIF_MESSAGE))
    return;
  for (UINT message : mouseMessages)
    PostMessageA(data.hWnd, data.uCallbackMessage, data.uID, LPARAM(message));
}

BOOL Shell_NotifyIconA(DWORD dwMessage, const NOTIFYICONDATAA* lpData) {
  if (lpData == nullptr || lpData->cbSize != sizeof(NOTIFYICONDATAA))
    return FALSE;
  TIconTables& t = Icons();
  // The lock is dropped before the calls to the desktop and the trace. One thread cannot lock a
  // std::mutex twice, so a callee that reached IconImages would hang if it were kept.
  std::unique_lock<std::mutex> lock(t.Lock);
  // One icon per owner window and id; this program has one.
  bool present = t.TrayIcon && t.TrayIcon->hWnd == lpData->hWnd && t.TrayIcon->uID == lpData->uID;
  switch (dwMessage) {
  case NIM_ADD: {
    if (present || t.TrayIcon || !IsWindow(lpData->hWnd))
      return FALSE;
    lock.unlock();
    // The program shows its icon once on the machine.
    if (!ClaimIconReach(*lpData))
      return FALSE;
    // The record is stored only once the desktop has taken the icon; on failure the claim made
    // above is given back.
    if (!Desktop().TrayIcon(NIM_ADD, *lpData)) {
      ReleaseIconReach();
      return FALSE;
    }
    lock.lock();
    t.TrayIcon = *lpData;
    lock.unlock();
    TraceTray("trayicon-add", *lpData);
    return TRUE;
  }
  case NIM_MODIFY: {
    if (!present)
      return FALSE;
    // Changes go into a copy, so a refusal by the desktop leaves the recorded icon as it was.
    NOTIFYICONDATAA merged = *t.TrayIcon;
    if (lpData->uFlags & NIF_MESSAGE)
      merged.uCallbackMessage = lpData->uCallbackMessage;
    if (lpData->uFlags & NIF_ICON)
      merged.hIcon = lpData->hIcon;
    if (lpData->uFlags & NIF_TIP)
      std::copy(std::begin(lpData->szTip), std::end(lpData->szTip), merged.szTip);
    // Flags add up, since a change may name only some fields: a record with 3 (message and icon)
    // changed with 4 (tip) ends with 7. Plain assignment would lose NIF_MESSAGE, and PostTrayMouse
    // would then post nothing.
    merged.uFlags |= lpData->uFlags;
    lock.unlock();
    if (!Desktop().TrayIcon(NIM_MODIFY, merged))
      return FALSE;
    lock.lock();
    t.TrayIcon = merged;
    lock.unlock();
    TraceTray("trayicon-modify", merged);
    return TRUE;
  }
  case NIM_DELETE: {
    if (!present)
      return FALSE;
    NOTIFYICONDATAA old = *t.TrayIcon;
    // Cleared under the lock, so a second delete finds no icon and returns FALSE without releasing
    // the reach again. The copy keeps the full record for the desktop and the trace.
    t.TrayIcon.reset();
    lock.unlock();
    Desktop().TrayIcon(NIM_DELETE, old);
    ReleaseIconReach();
    TraceTray("trayicon-delete", old);
    return TRUE;
  }
  default:
    return FALSE;
  }
}
