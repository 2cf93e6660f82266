// The control window, opened from the notification-area icon: its boxes
// open and close the mixer windows and keep the manager's windows on top.
// It runs the device discovery when it is created, owns the windows its
// boxes open and the configuration block the settings dialogs edit, and
// is only hidden when the user closes it.
#pragma once

#include "manager/controls/Class_b.h"
#include "manager/controls/formutils.h"
#include "manager/controls/ownerhooks.h"
#include "manager/settings/cfgrecord.h"
#include "manager/shell/Mixctrl_design.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

class TfrmAnalogInp;
class TfrmAnalogOut;
class TdlgCfg;

class TMixControlWnd : public TForm, public TMixControlWndDesign {
public:
  explicit TMixControlWnd(TComponent* AOwner);
  ~TMixControlWnd() override;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // Also the activation handler of the mixer windows and of the
  // application: every activation change puts the topmost state of all the
  // manager's windows back in line with the box.
  void FormActiveChanged(TObject* Sender);
  void chkAnalogInputsClick(TObject* Sender);
  void chkAnalogOutputsClick(TObject* Sender);
  // Opens card 0's settings dialog over the configuration just fetched,
  // or nothing when it could not be fetched; closes and frees it.
  void chkSettingsClick(TObject* Sender);
  void chkStayOnTopClick(TObject* Sender);

  // The drivers' configuration of all cards, as last fetched for the
  // settings dialogs.
  TConfigBlock ConfigBlock{};

protected:
  // Lets go of the child windows as they go.
  void Notification(TComponent* component, bool inserted) override;

private:
  // What the windows this window opens get of it.
  TOwnerHooks ChildHooks();
  // Opens the window that hangs on a box when the box is ticked and the
  // window is not open: shown when it is ready, else the box is unticked
  // again, which frees it. Closes and frees the window when the box is
  // unticked. The mixer boxes' handlers are this.
  template <class T> void ToggleChildWindow(TCustomCheckBox* box, T*& child);

  void UMChildClosed(TMessage& Message);
  void UMTrayIcon(TMessage& Message);
  void WMSysCommand(TMessage& Message);
  void WMGetMinMaxInfo(TMessage& Message);

  TFormLayout FLayout;
};

extern TMixControlWnd* MixControlWnd;
// The input mixer, while chkAnalogInputs is ticked.
extern TfrmAnalogInp* frmAnalogInp;
// The output mixer, while chkAnalogOutputs is ticked.
extern TfrmAnalogOut* frmAnalogOut;
// Card 0's settings dialog, while chkSettings is ticked.
extern TdlgCfg* dlgCfg;
