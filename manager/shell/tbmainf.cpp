#include "manager/shell/tbmainf.h"

#include "manager/controls/formutils.h"
#include "manager/driver/devices.h"
#include "manager/settings/cfgrecord.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/startup.h"
#include "platform/user/dbt.h"

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
  TDesignScope design(this);
  SetName("frmMain");
  SetCaption("frmMain");
  SetBounds(0, 0, 196, 164);
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  SetMessageHandler(WM_QUERYENDSESSION, [this](TMessage& m) { WMQueryEndSession(m); });
  SetMessageHandler(WM_ENDSESSION, [this](TMessage& m) { WMEndSession(m); });
  SetMessageHandler(WM_DEVICECHANGE, [this](TMessage& m) { WMDeviceChange(m); });
}

TfrmMain::~TfrmMain() {
  if (frmMain == this)
    frmMain = nullptr;
}

void TfrmMain::ExitClick(TObject*) {
  if (MixControlWnd)
    MixControlWnd->Close();
  QuitRequested = true;
}

void TfrmMain::FormClose(TObject* Sender, TCloseAction&) {
  ExitClick(Sender);
}

// The manager never objects to the end of the session.
void TfrmMain::WMQueryEndSession(TMessage& Message) {
  Message.Result = 1;
}

void TfrmMain::WMEndSession(TMessage& Message) {
  if (Message.WParam != 0)
    ExitClick(this);
  Message.Result = 0;
}

// The system asks whether a device may go. For a card's device node the
// driver gets the request in card 0's record (whichever card it is), the
// control window closes, which saves its layout and closes the mixers, and
// the manager ends. The removal is never refused.
void TfrmMain::WMDeviceChange(TMessage& Message) {
  Message.Result = 1;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(Message.LParam);
  if (Message.WParam != DBT_DEVICEQUERYREMOVE || !header ||
      header->dbch_devicetype != DBT_DEVTYP_DEVNODE ||
      header->dbch_size < sizeof(DEV_BROADCAST_DEVNODE))
    return;
  int32_t node = int32_t(reinterpret_cast<const DEV_BROADCAST_DEVNODE*>(header)->dbcd_devnode);
  for (int c = 0; c < CardCount && c < int(CardDevNodes.size()); ++c) {
    // -1 marks a card whose node could not be read: no broadcast names it.
    if (CardDevNodes[size_t(c)] == -1 || CardDevNodes[size_t(c)] != node)
      continue;
    TConfigBlock block{};
    if (GetConfig(block)) {
      block.Card[0].RemovalRequest = -1;
      SetConfig(block);
    }
    // A close that fails is shown after the answer; the removal goes on.
    try {
      CloseAndFreeForm(MixControlWnd);
    } catch (...) {
      Application->HandleExceptionLater();
    }
    // A dialog open meanwhile ends with the program.
    QuitRequested = true;
    Application->Terminate();
    return;
  }
}
