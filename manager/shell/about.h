// The about box: product, system and version.
#pragma once

#include "platform/vcl/forms.h"

class TAboutBox : public TForm {
public:
  explicit TAboutBox(TComponent* AOwner);
  ~TAboutBox() override;
};

extern TAboutBox* AboutBox;
