// The input mixer "Tarvo 4-M Inputs": per card and analog input channel a
// peak meter, a gain fader and a mute button, in stereo pairs with a link
// box each, for every card found. Every change goes to the driver at once;
// the meters poll the driver ten times a second while their section shows.
// The control window creates, shows, closes and frees it.
#pragma once

#include <array>
#include <memory>

#include "manager/controls/Class_b.h"
#include "manager/mixer/Ainp_design.h"
#include "manager/mixer/mixwin.h"
#include "platform/winmm/mmsystem.h"

class TfrmAnalogInp : public TMixerWindow, public TfrmAnalogInpDesign {
public:
  TfrmAnalogInp(TComponent* AOwner, int cardCount, TOwnerHooks hooks);

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void chkPeakMeterClick(TObject* Sender);
  void chkGainSliderClick(TObject* Sender);

protected:
  uint32_t FaderHalf(int position) const override;
  void SendFaderWord(int channel, uint32_t word) override;
  bool ReadFaderValue(int channel, int& value) override;
  void SendMuteWord(int card, int pair, uint32_t word) override;
  MMRESULT RequestMuteWord(int card, int pair) override;
  void StartMeters() override;
  void StopMeters() override;
  void PollPeaks() override;
  void CloneStrip(TControl*& copy, int cloneCard) override;

private:
  // The pair's handle (its first channel's) of pair slot 2c + p.
  HWAVEIN PairHandle(int slot) const { return HWAVEIN(FHandles[size_t(2 * slot)]); }

  // Input control handles, index 4c + channel.
  std::array<uint32_t, 16> FHandles{};
  std::unique_ptr<TShared16> FGainBuffer;
  std::unique_ptr<TShared16> FPeakBuffer;
  int FSliderNumber = 4;
};
