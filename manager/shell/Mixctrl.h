// The control window, opened from the notification-area icon.
#pragma once

#include "platform/vcl/forms.h"

class TMixControlWnd : public TForm {
public:
  explicit TMixControlWnd(TComponent* AOwner);
  ~TMixControlWnd() override;

  void FormCreate(TObject* Sender);

private:
  void UMTrayIcon(TMessage& Message);
};

extern TMixControlWnd* MixControlWnd;
