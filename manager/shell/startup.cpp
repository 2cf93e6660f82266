#include "manager/shell/startup.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "manager/controls/usermsgs.h"
#include "manager/driver/drvcmd.h"
#include "manager/driver/drvstatus.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/about.h"
#include "manager/shell/tbmainf.h"
#include "platform/user/winuser.h"
#include "platform/vcl/forms.h"
#include "platform/win/trace.h"
#include "platform/win/wow32.h"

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
// The process's exit code: 1 when the driver could not even be asked.
int ExitCode = 0;

// A failure that ends the manager before it could ask the driver: said on
// stderr and in the trace, since no window can say it.
void ReportStartFailure(const std::string& reason) {
  std::string text = "cannot ask the driver for its states: " + reason;
  std::fprintf(stderr, "tarvox95: %s\n", text.c_str());
  Trace::Event("error", {Trace::Text("text", text)});
  ExitCode = 1;
}

// "getstates" from its start to its answer: the block, the command while
// the driver carries it out, and why the driver could not even be asked.
struct TStatesQuery {
  TStatesBlock States{};
  std::unique_ptr<TDriverConfigCommand> Command;
  std::string NoMemory;
};
TStatesQuery StatesQuery;

} // namespace

void BeginStatesQuery() {
  DriverConfigEnabled = 1;
  StatesQuery.States = {};
  StatesQuery.Command = std::make_unique<TDriverConfigCommand>(
      CMD_GETSTATES, StatesQuery.States.data(), GETSTATES_SIZE);
  // Only a command that got no 16-bit blocks leaves a reason here.
  StatesQuery.NoMemory = Heap16::LastError();
}

bool StartManager() {
  if (!StatesQuery.Command)
    BeginStatesQuery();
  bool ran = StatesQuery.Command->Finish();
  StatesQuery.Command.reset();
  TStatesBlock states = StatesQuery.States;
  // A command that did not run leaves the block zero: driver status 0. Not
  // so a machine without 16-bit memory: that is no state of the driver.
  if (!ran && !StatesQuery.NoMemory.empty()) {
    ReportStartFailure("no 16-bit memory: " + StatesQuery.NoMemory);
    return false;
  }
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

int RunStartup() {
  // Tested before each message: an end requested while the windows were
  // created (no card found, the session's end) must not wait for a message
  // that may never come.
  if (StartManager())
    while (!QuitRequested && !Application->Terminated())
      Application->HandleMessage();
  // Errors kept for after the message that raised them, such as a layout
  // that could not be saved while a card's removal was being answered.
  Application->HandlePendingExceptions();
  EndManager();
  return ExitCode;
}
