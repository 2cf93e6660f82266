#include "manager/shell/about.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(TComponent* AOwner) : TForm(AOwner) {
  TDesignScope design(this);
  SetName("AboutBox");
  SetCaption("Info");
  SetBorderStyle(bsDialog);
  SetClientWidth(294);
  SetClientHeight(296);
  SetPosition(poScreenCenter);
}

TAboutBox::~TAboutBox() {
  if (AboutBox == this)
    AboutBox = nullptr;
}
