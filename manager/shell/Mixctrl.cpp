#include "manager/shell/Mixctrl.h"

#include "manager/shell/startup.h"
#include "manager/shell/usermsgs.h"

TMixControlWnd* MixControlWnd = nullptr;

TMixControlWnd::TMixControlWnd(TComponent* AOwner) : TForm(AOwner) {
  TDesignScope design(this);
  SetName("MixControlWnd");
  SetCaption("Tarvo 4 Midi  Manager");
  SetBounds(0, 0, 207, 123);
  SetFormStyle(fsMDIForm);
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  SetMessageHandler(UM_TRAY_ICON, [this](TMessage& m) { UMTrayIcon(m); });
}

TMixControlWnd::~TMixControlWnd() {
  if (MixControlWnd == this)
    MixControlWnd = nullptr;
}

void TMixControlWnd::FormCreate(TObject*) {
  SetIcon(MixerIcon);
}

// A double click on the icon shows the window; every other mouse event on
// it is ignored.
void TMixControlWnd::UMTrayIcon(TMessage& Message) {
  if (Message.LParam == LPARAM(WM_LBUTTONDBLCLK)) {
    SetWindowState(wsNormal);
    Show();
  }
}
