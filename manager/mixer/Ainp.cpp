/*
 * Builds the input mixer by copying the first card's designed strips for the other cards, and
 * leaves metering, linking and sections to TMixerWindow. FormCreate must come before FormShow,
 * which does nothing until the driver's buffers are allocated and FReady is set. FormDestroy stops
 * the meters before it closes the driver they read from.
 */
#include "manager/mixer/Ainp.h"

#include <string>

#include "manager/controls/designs.h"

TfrmAnalogInp::TfrmAnalogInp(TComponent* AOwner, int cardCount, TOwnerHooks hooks)
    : TMixerWindow(AOwner, cardCount, std::move(hooks),
                   std::make_unique<TMixerDriver>(InputMixerSide, cardCount)) {
  ReadWindowDesign(this);
  Parts = {grpInput, {pnMeters, pnSliders}, pnMeters, pnSliders, pnNumbers, pnChecks};
}

void TfrmAnalogInp::FormCreate(TObject*) {
  SetIcon(FHooks.Icon);
  // A handle that cannot be opened ends the creation silently: the window
  // stays not ready.
  Driver().Open(Handle());
  FTrackedHeight = Height();
  CloneCards({pnMeters, pnSliders}, [this](const TControl*, TControl*& copy, int) {
    auto* fader = dynamic_cast<TSlider*>(copy);
    if (!fader)
      return false;
    // Number and name advance together from 4, after the designed faders 0 to 3; with two cards
    // the last copy is Slider7.
    fader->Number = FSliderNumber++;
    fader->SetName("Slider" + std::to_string(fader->Number));
    return true;
  });
  LinkFaders();
  CollectMeters();
  BuildHints();
  PrepareForKeyboard();
  bool buffers = Driver().Allocate();
  FollowActivation();
  FReady = buffers;
}

void TfrmAnalogInp::FormShow(TObject*) {
  if (!FReady)
    return;
  UpdatesEnabled = true;
  ShowMixer();
}

void TfrmAnalogInp::FormClose(TObject*, TCloseAction&) {
  CloseMixer();
}

void TfrmAnalogInp::FormDestroy(TObject*) {
  StopMeters();
  Driver().Close();
}

void TfrmAnalogInp::chkPeakMeterClick(TObject*) {
  MeterSectionClick(chkPeakMeter);
}

void TfrmAnalogInp::chkGainSliderClick(TObject*) {
  FaderSectionClick(chkGainSlider);
}
