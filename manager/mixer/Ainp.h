// The input mixer "Tarvo 4-M Inputs": per card and analog input channel a
// peak meter, a gain fader and a mute button, in stereo pairs with a link
// box each, for every card found. Every change goes to the driver at once;
// the meters poll the driver ten times a second while their section shows.
// The control window creates, shows, closes and frees it.
#pragma once

#include "manager/controls/Class_b.h"
#include "manager/mixer/Ainp_design.h"
#include "manager/mixer/mixwin.h"

class TfrmAnalogInp : public TMixerWindow, public TfrmAnalogInpDesign {
public:
  TfrmAnalogInp(TComponent* AOwner, int cardCount, TOwnerHooks hooks);

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void chkPeakMeterClick(TObject* Sender);
  void chkGainSliderClick(TObject* Sender);

private:
  // The cloned faders take the next channel numbers and names.
  int FSliderNumber = 4;
};
