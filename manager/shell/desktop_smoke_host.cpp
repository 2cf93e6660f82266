// A window whose system menu carries the about box's " Info..." entry the
// way the mixer windows put it there, on whatever desktop TARVOX_DESKTOP
// names: the desktop smoke tests open the about box from it with real
// input, and try to resize it. It ends with the session (SIGTERM) as the
// manager does, by a flag its own loop tests, or when it is closed.
#include <cstdio>

#include "manager/controls/formutils.h"
#include "manager/shell/about.h"
#include "platform/display/select.h"
#include "platform/vcl/extctrls.h"

namespace {

bool Quit = false;

class THostForm : public TForm {
public:
  explicit THostForm(TComponent* AOwner) : TForm(AOwner) {
    TDesignScope design(this);
    SetName("frmHost");
    SetCaption("Tarvo 4 Midi Host");
    SetBounds(120, 100, 300, 200);
    Strip = new TPanel(this);
    Strip->SetName("pnChecks");
    Strip->SetParent(this);
    Strip->SetBounds(0, 0, 292, 40);
    Strip->SetAlign(alTop);
    OnShow = [this](TObject*) {
      if (!Menu)
        Menu = AddSysMenuItems(Strip, AboutBox, false);
    };
    SetMessageHandler(WM_SYSCOMMAND, [this](TMessage& m) {
      DefaultHandler(m);
      if (AboutBox && (UINT(m.WParam) & 0xFFF0) == SysMenuCommand(AboutBox))
        AboutBox->ShowModal();
    });
    SetMessageHandler(WM_ENDSESSION, [](TMessage& m) { Quit = m.WParam != 0; });
    // The size is fixed, as the control window's is.
    SetMessageHandler(WM_GETMINMAXINFO, [](TMessage& m) {
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      info->ptMinTrackSize = info->ptMaxTrackSize = {300, 200};
    });
  }

private:
  TPanel* Strip;
  HMENU Menu = HMENU(0);
};

THostForm* frmHost = nullptr;

} // namespace

int main() {
  std::string error;
  if (!SelectDesktop(error)) {
    std::fprintf(stderr, "desktop_smoke_host: %s\n", error.c_str());
    return 2;
  }
  TApplication application(nullptr);
  application.Initialize();
  application.SetTitle("Tarvo 4 Manager");
  application.CreateForm(frmHost);
  application.CreateForm(AboutBox);
  frmHost->Show();
  while (!Quit && !application.Terminated())
    application.HandleMessage();
  return 0;
}
