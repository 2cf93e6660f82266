// The window of greeting.form, for the design compiler's test: the
// handlers the design names, and code that uses its components.
#pragma once

#include "greeting_design.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TfrmGreeting : public TForm, public TfrmGreetingDesign {
public:
  explicit TfrmGreeting(TComponent* AOwner) : TForm(AOwner) {}

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void BoxClick(TObject* Sender);

  bool Loud() const { return chkLoud->Checked(); }
  int Word() const { return lstWords->ItemIndex(); }
};
