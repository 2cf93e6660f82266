// The hidden main window: it is never shown, and it gets the system's
// broadcasts (the end of the session, device changes) because it is the
// application's main window. When the system asks whether one of the cards
// may be removed, it tells the driver, closes the control window and ends
// the manager.
#pragma once

#include "platform/vcl/forms.h"

class TfrmMain : public TForm {
public:
  explicit TfrmMain(TComponent* AOwner);
  ~TfrmMain() override;

  // Closes the control window, if there is one, and ends the message loop.
  void ExitClick(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

private:
  void WMQueryEndSession(TMessage& Message);
  void WMEndSession(TMessage& Message);
  void WMDeviceChange(TMessage& Message);
};

extern TfrmMain* frmMain;
