#include "manager/mixer/Ainp.h"

#include <algorithm>

#include "manager/controls/designs.h"
#include "manager/controls/formutils.h"
#include "manager/driver/devices.h"
#include "manager/driver/drvmsgs.h"

TfrmAnalogInp::TfrmAnalogInp(TComponent* AOwner, int cardCount, TOwnerHooks hooks)
    : TMixerWindow(AOwner, cardCount, std::move(hooks)) {
  ReadWindowDesign(this);
  Parts = {grpInput, pnMeters, pnSliders, pnNumbers, pnChecks};
}

void TfrmAnalogInp::FormCreate(TObject*) {
  SetIcon(FHooks.Icon);
  // A handle that cannot be opened ends the creation silently: the window
  // stays not ready.
  OpenControlHandles(Handle(), false, 0, 3, 0, FCardCount - 1, FHandles.data());
  FTrackedHeight = Height();
  CloneCards({pnMeters, pnSliders});
  LinkFaders();
  CollectMeters();
  BuildHints();
  PrepareForKeyboard();
  FGainBuffer = std::make_unique<TShared16>(4);
  MuteBuffer = std::make_unique<TShared16>(4);
  FPeakBuffer = std::make_unique<TShared16>(8);
  FollowActivation();
  FReady = FGainBuffer->Valid() && MuteBuffer->Valid() && FPeakBuffer->Valid();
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
  CloseControlHandles(false, 2 * PairCount(), FHandles.data());
  FGainBuffer.reset();
  MuteBuffer.reset();
  FPeakBuffer.reset();
}

bool TfrmAnalogInp::ReadFaderValue(int channel, int& value) {
  if (waveInMessage(HWAVEIN(FHandles[size_t(channel)]), CTL_IN_GET_GAIN, FGainBuffer->Address(),
                    0) != MMSYSERR_NOERROR)
    return false;
  value = GainOf(FGainBuffer->Word(), channel % 2 == 1);
  return true;
}

uint32_t TfrmAnalogInp::FaderHalf(int position) const {
  return uint32_t(position) << 8;
}

void TfrmAnalogInp::SendFaderWord(int channel, uint32_t word) {
  if (channel >= 0 && channel < 2 * PairCount())
    waveInMessage(HWAVEIN(FHandles[size_t(channel)]), CTL_IN_SET_GAIN, word, 0);
}

MMRESULT TfrmAnalogInp::RequestMuteWord(int card, int pair) {
  return waveInMessage(PairHandle(2 * card + pair), CTL_IN_GET_MUTE, MuteBuffer->Address(), 0);
}

void TfrmAnalogInp::SendMuteWord(int card, int pair, uint32_t word) {
  int slot = 2 * card + pair;
  if (slot >= 0 && slot < PairCount())
    waveInMessage(PairHandle(slot), CTL_IN_SET_MUTE, word, 0);
}

void TfrmAnalogInp::StartMeters() {
  if (Metering)
    return;
  for (int slot = 0; slot < PairCount(); ++slot) {
    if (waveInMessage(PairHandle(slot), CTL_IN_METER_ON, 0, 0) != MMSYSERR_NOERROR) {
      // The meters stay dark: the pairs started so far are stopped again.
      for (int started = 0; started < slot; ++started)
        waveInMessage(PairHandle(started), CTL_IN_METER_OFF, 0, 0);
      return;
    }
  }
  if (PairCount() == 0)
    return;
  Metering = true;
  StartTimers();
}

void TfrmAnalogInp::StopMeters() {
  if (!Metering)
    return;
  for (int slot = 0; slot < PairCount(); ++slot)
    waveInMessage(PairHandle(slot), CTL_IN_METER_OFF, 0, 0);
  StopTimers();
  Metering = false;
}

// A pair whose peaks cannot be read keeps its display until the next poll.
void TfrmAnalogInp::PollPeaks() {
  for (int slot = 0; slot < PairCount(); ++slot) {
    if (waveInMessage(PairHandle(slot), CTL_IN_GET_PEAKS, FPeakBuffer->Address(), 0) !=
        MMSYSERR_NOERROR)
      continue;
    for (int side = 0; side < 2; ++side)
      if (size_t(2 * slot + side) < Meters.size() && Meters[size_t(2 * slot + side)])
        Meters[size_t(2 * slot + side)]->SetLevel(FPeakBuffer->Int(side));
  }
}

void TfrmAnalogInp::CloneStrip(TControl*& copy, int cloneCard) {
  if (auto* fader = dynamic_cast<TSlider*>(copy)) {
    fader->Number = FSliderNumber++;
    fader->SetName("Slider" + std::to_string(fader->Number));
    return;
  }
  TMixerWindow::CloneStrip(copy, cloneCard);
}

void TfrmAnalogInp::chkPeakMeterClick(TObject*) {
  MeterSectionClick(chkPeakMeter);
}

void TfrmAnalogInp::chkGainSliderClick(TObject*) {
  FaderSectionClick(chkGainSlider);
}
