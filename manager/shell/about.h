// The about box: product, system and version.
#pragma once

#include "manager/controls/Class_b.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TAboutBox : public TForm {
public:
  explicit TAboutBox(TComponent* AOwner);
  ~TAboutBox() override;

  void FormCreate(TObject* Sender);

  // The constructor sets these pointers; child positions count from the parent panel, not the
  // form.
  TPanel* Panel1;
  TPanel* Panel2;
  TLabel* lbName;
  TBevel* Bevel1;
  TLabel* lbsytem;
  TExtLabel* lbSys;
  TLabel* lbVersion;
  TBevel* Bevel2;
  TButton* OKButton;
};

// Null before creation and after that instance is destroyed, so test it before use.
extern TAboutBox* AboutBox;
