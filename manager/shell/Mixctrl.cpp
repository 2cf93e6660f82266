#include "manager/shell/Mixctrl.h"

#include "manager/controls/designs.h"
#include "manager/controls/formutils.h"
#include "manager/controls/usermsgs.h"
#include "manager/driver/devices.h"
#include "manager/mixer/Ainp.h"
#include "manager/mixer/Aout.h"
#include "manager/settings/frmCfg.h"
#include "manager/shell/about.h"
#include "manager/shell/startup.h"

TMixControlWnd* MixControlWnd = nullptr;
TfrmAnalogInp* frmAnalogInp = nullptr;
TfrmAnalogOut* frmAnalogOut = nullptr;
TdlgCfg* dlgCfg = nullptr;

namespace {

constexpr int DesignWidth = 207;
constexpr int DesignHeight = 123;

// The control window whose FormActiveChanged the application's activation
// handlers call, until it goes.
TMixControlWnd* ActivationWindow = nullptr;

} // namespace

TMixControlWnd::TMixControlWnd(TComponent* AOwner) : TForm(AOwner), FLayout(this, LayoutFileName) {
  ReadWindowDesign(this);
  SetMessageHandler(UM_CHILD_CLOSED, [this](TMessage& m) { UMChildClosed(m); });
  SetMessageHandler(UM_TRAY_ICON, [this](TMessage& m) { UMTrayIcon(m); });
  SetMessageHandler(WM_SYSCOMMAND, [this](TMessage& m) { WMSysCommand(m); });
  SetMessageHandler(WM_GETMINMAXINFO, [this](TMessage& m) { WMGetMinMaxInfo(m); });
}

TMixControlWnd::~TMixControlWnd() {
  if (MixControlWnd == this)
    MixControlWnd = nullptr;
  // The windows it owns go next, with the window's own part gone.
  if (frmAnalogInp && frmAnalogInp->Owner() == this)
    frmAnalogInp = nullptr;
  if (frmAnalogOut && frmAnalogOut->Owner() == this)
    frmAnalogOut = nullptr;
  if (dlgCfg && dlgCfg->Owner() == this)
    dlgCfg = nullptr;
  // Also when a card's removal has already let go of MixControlWnd.
  if (ActivationWindow == this) {
    ActivationWindow = nullptr;
    if (Application) {
      Application->OnActivate = nullptr;
      Application->OnDeactivate = nullptr;
    }
  }
}

void TMixControlWnd::FormCreate(TObject*) {
  // A card device that cannot be read ends the handler; the framework
  // shows the error, and the window is created all the same.
  DiscoverCardDevices();
  SetIcon(MixerIcon);
  if (!DriverFound) {
    MessageBoxA(Handle(), "Tarvo 4 Midi Treiber konnte nicht geöffnet werden.", "Fehler",
                MB_ICONHAND);
    QuitRequested = true;
    return;
  }
  Application->OnActivate = [this](TObject* Sender) { FormActiveChanged(Sender); };
  Application->OnDeactivate = Application->OnActivate;
  ActivationWindow = this;
}

void TMixControlWnd::FormShow(TObject*) {
  if (!DriverFound)
    return;
  // Ticking a box while loading opens its window again, as it was open
  // when this window was last closed.
  FLayout.Load();
  // " Info..." goes into the system menu once, at the first showing.
  HMENU menu = GetSystemMenu(Handle(), FALSE);
  UINT about = SysMenuCommand(AboutBox);
  if (about && GetMenuState(menu, about, MF_BYCOMMAND) == 0xFFFFFFFF) {
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, about, " Info...");
  }
}

void TMixControlWnd::FormClose(TObject*, TCloseAction&) {
  if (!DriverFound)
    return;
  // Saved first, so that the file records the windows that were open;
  // not before the window was ever shown.
  FLayout.Save();
  for (TExtCheckBox* box : {chkAnalogInputs, chkAnalogOutputs, chkSettings, chkStayOnTop})
    box->SetChecked(false);
}

void TMixControlWnd::Notification(TComponent* component, bool inserted) {
  TForm::Notification(component, inserted);
  if (inserted)
    return;
  if (component == frmAnalogInp)
    frmAnalogInp = nullptr;
  else if (component == frmAnalogOut)
    frmAnalogOut = nullptr;
  else if (component == dlgCfg)
    dlgCfg = nullptr;
}

// The hooks reach this window while it lives.
TOwnerHooks TMixControlWnd::ChildHooks() {
  TWeakRef<TMixControlWnd> self(this);
  return {MixerIcon,
          [self](TObject* Sender) {
            if (self)
              self->FormActiveChanged(Sender);
          },
          [self](TForm* child) {
            if (self)
              PostMessageA(self->Handle(), UM_CHILD_CLOSED, 0, reinterpret_cast<LPARAM>(child));
          },
          []() -> TForm* { return AboutBox; }};
}

template <class T> void TMixControlWnd::ToggleChildWindow(TCustomCheckBox* box, T*& child) {
  if (box->Checked() && !child) {
    try {
      child = TForm::Create<T>(this, CardCount, ChildHooks());
    } catch (const EAbort&) {
      box->SetChecked(false);
      return;
    } catch (...) {
      box->SetChecked(false);
      throw;
    }
    if (child->Ready())
      child->Show();
    else
      box->SetChecked(false);
  } else if (!box->Checked()) {
    CloseAndFreeForm(child);
  }
  Application->ProcessMessages();
}

void TMixControlWnd::chkAnalogInputsClick(TObject*) {
  ToggleChildWindow(chkAnalogInputs, frmAnalogInp);
}

void TMixControlWnd::chkAnalogOutputsClick(TObject*) {
  ToggleChildWindow(chkAnalogOutputs, frmAnalogOut);
}

void TMixControlWnd::chkSettingsClick(TObject*) {
  if (chkSettings->Checked() && !dlgCfg) {
    if (!GetConfig(ConfigBlock)) {
      chkSettings->SetChecked(false);
      return;
    }
    try {
      dlgCfg = TForm::Create<TdlgCfg>(this, ConfigBlock, 0, CardCount, ChildHooks());
    } catch (...) {
      chkSettings->SetChecked(false);
      throw;
    }
    dlgCfg->Show();
  } else if (!chkSettings->Checked()) {
    CloseAndFreeForm(dlgCfg);
  }
}

void TMixControlWnd::chkStayOnTopClick(TObject*) {
  bool onTop = chkStayOnTop->Checked();
  SetWindowOnTop(this, onTop);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* form = dynamic_cast<TForm*>(Components(i)))
      SetWindowOnTop(form, onTop);
}

void TMixControlWnd::FormActiveChanged(TObject* Sender) {
  if (MixControlWnd)
    MixControlWnd->chkStayOnTopClick(Sender);
}

// A child window that closed: its box is unticked, and the box's handler
// frees it, now that its close has finished. A window that is shown again
// by then is not the one that closed.
void TMixControlWnd::UMChildClosed(TMessage& Message) {
  auto* child = reinterpret_cast<TForm*>(Message.LParam);
  if (!child)
    return;
  if (child == frmAnalogInp && !frmAnalogInp->Visible())
    chkAnalogInputs->SetChecked(false);
  else if (child == frmAnalogOut && !frmAnalogOut->Visible())
    chkAnalogOutputs->SetChecked(false);
  else if (child == dlgCfg && !dlgCfg->Visible())
    chkSettings->SetChecked(false);
}

// A double click on the icon shows the window; every other mouse event on
// it is ignored.
void TMixControlWnd::UMTrayIcon(TMessage& Message) {
  if (Message.LParam == LPARAM(WM_LBUTTONDBLCLK)) {
    SetWindowState(wsNormal);
    Show();
  }
}

void TMixControlWnd::WMSysCommand(TMessage& Message) {
  DefaultHandler(Message);
  if (AboutBox && (UINT(Message.WParam) & 0xFFF0) == SysMenuCommand(AboutBox))
    AboutBox->ShowModal();
}

// The window keeps its one size.
void TMixControlWnd::WMGetMinMaxInfo(TMessage& Message) {
  auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  info->ptMaxSize = {DesignWidth, DesignHeight};
  info->ptMaxPosition = {0, 0};
  info->ptMinTrackSize = {DesignWidth, DesignHeight};
  info->ptMaxTrackSize = {DesignWidth, DesignHeight};
  Message.Result = 0;
}
