#include "manager/shell/tbmainf.h"

#include "manager/shell/Mixctrl.h"
#include "manager/shell/startup.h"

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
  TDesignScope design(this);
  SetName("frmMain");
  SetCaption("frmMain");
  SetBounds(0, 0, 196, 164);
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  SetMessageHandler(WM_QUERYENDSESSION, [this](TMessage& m) { WMQueryEndSession(m); });
  SetMessageHandler(WM_ENDSESSION, [this](TMessage& m) { WMEndSession(m); });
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
