#include "manager/shell/startup.h"

#include <cstring>

#include "manager/driver/drvcmd.h"
#include "manager/driver/drvstatus.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/about.h"
#include "manager/shell/tbmainf.h"
#include "manager/shell/usermsgs.h"
#include "platform/user/winuser.h"
#include "platform/vcl/forms.h"

bool QuitRequested = false;
HICON MixerIcon = HICON(0);

void CheckDriverStates(const TStatesBlock& states) {
  if (states[0] == -27) {
    ShowDriverStatus(0, nullptr, -27);
    return;
  }
  if (states[0] == -17)
    return;
  // A driver status that repeats the first card's is that card's failure
  // and is shown once, for the card.
  if (states[0] != 1 && states[0] != states[1])
    ShowDriverStatus(0, nullptr, states[0]);
  for (int i = 1; i <= 4 && states[i] != 0; ++i)
    ShowDriverStatus(i, nullptr, states[i]);
}

NOTIFYICONDATAA TrayIconData(HWND owner, HICON icon) {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = 0;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = UM_TRAY_ICON;
  data.hIcon = icon;
  std::strncpy(data.szTip, "Einstellungen für Tarvo 4 Midi", sizeof data.szTip - 1);
  return data;
}

namespace {

NOTIFYICONDATAA TrayIcon{};
bool TrayIconAdded = false;

} // namespace

bool StartManager() {
  DriverConfigEnabled = 1;
  TStatesBlock states{};
  // A command that did not run leaves the block zero: driver status 0.
  SendDriverConfigCommand(CMD_GETSTATES, states.data(), GETSTATES_SIZE);
  CheckDriverStates(states);
  // The session may have ended while a message was on screen.
  if (states[0] != 1 || Application->Terminated())
    return false;

  MixerIcon = LoadIconA(HInstance, "MIXERICON");
  Application->CreateForm(frmMain);
  Application->CreateForm(MixControlWnd);
  Application->CreateForm(AboutBox);

  TrayIcon = TrayIconData(MixControlWnd->Handle(), MixerIcon);
  TrayIconAdded = !Application->Terminated() && Shell_NotifyIconA(NIM_ADD, &TrayIcon);
  return TrayIconAdded;
}

void EndManager() {
  if (TrayIconAdded)
    Shell_NotifyIconA(NIM_DELETE, &TrayIcon);
  TrayIconAdded = false;
  if (MixerIcon)
    DestroyIcon(MixerIcon);
  MixerIcon = HICON(0);
}

void RunStartup() {
  // Tested before each message: an end requested while the windows were
  // created (no card found, the session's end) must not wait for a message
  // that may never come.
  if (StartManager())
    while (!QuitRequested && !Application->Terminated())
      Application->HandleMessage();
  EndManager();
}
