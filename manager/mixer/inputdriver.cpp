/*
 * Turns the input mixer's requests into waveInMessage calls on the handles that Open fills in.
 * Gain messages use the channel's own handle, mute and meter messages the first handle of the
 * pair. Answers arrive in 16-bit shared buffers, so Allocate has to succeed before a gain, mute
 * word or peak is read, and Close ends the use of both handles and buffers.
 */
#include "manager/mixer/inputdriver.h"

#include <algorithm>

#include "manager/driver/devices.h"
#include "manager/driver/drvmsgs.h"

// Two pairs per card and at most four cards give 8 pairs, whose 16 channels exactly fill FHandles.
TInputDriver::TInputDriver(int cardCount) : FPairs(2 * std::clamp(cardCount, 0, 4)) {}

void TInputDriver::Open(HWND window) {
  // The last card's index comes from the pairs: 4 pairs give 1, and no cards give -1, an empty
  // range.
  OpenControlHandles(window, false, 0, 3, 0, FPairs / 2 - 1, FHandles.data());
}

bool TInputDriver::Allocate() {
  FGainBuffer = std::make_unique<TShared16>(4);
  FMuteBuffer = std::make_unique<TShared16>(4);
  FPeakBuffer = std::make_unique<TShared16>(8);
  return FGainBuffer->Valid() && FMuteBuffer->Valid() && FPeakBuffer->Valid();
}

void TInputDriver::Close() {
  CloseControlHandles(false, 2 * FPairs, FHandles.data());
  FGainBuffer.reset();
  FMuteBuffer.reset();
  FPeakBuffer.reset();
}

uint32_t TInputDriver::FaderHalf(int position) const {
  return uint32_t(position) << 8;
}

void TInputDriver::SendFaderWord(int channel, uint32_t word) {
  if (channel >= 0 && channel < 2 * FPairs)
    waveInMessage(HWAVEIN(FHandles[size_t(channel)]), CTL_IN_SET_GAIN, word, 0);
}

bool TInputDriver::ReadFader(int channel, int& position) {
  if (waveInMessage(HWAVEIN(FHandles[size_t(channel)]), CTL_IN_GET_GAIN, FGainBuffer->Address(),
                    0) != MMSYSERR_NOERROR)
    return false;
  // The answer holds both gains of the pair; an odd channel, such as 5, takes the right one.
  position = GainOf(FGainBuffer->Word(), channel % 2 == 1);
  return true;
}

void TInputDriver::SendMuteWord(int slot, uint32_t word) {
  if (IsPair(slot))
    waveInMessage(PairHandle(slot), CTL_IN_SET_MUTE, word, 0);
}

void TInputDriver::ClearMuteAnswer() {
  if (FMuteBuffer)
    FMuteBuffer->SetWords(0, 0xFFFF);
}

bool TInputDriver::ReadMuteWord(int slot, uint32_t& word) {
  if (waveInMessage(PairHandle(slot), CTL_IN_GET_MUTE, FMuteBuffer->Address(), 0) !=
      MMSYSERR_NOERROR)
    return false;
  word = FMuteBuffer->Word();
  return true;
}

bool TInputDriver::StartMeters() {
  if (FMetering)
    return true;
  for (int slot = 0; slot < FPairs; ++slot) {
    if (waveInMessage(PairHandle(slot), CTL_IN_METER_ON, 0, 0) != MMSYSERR_NOERROR) {
      // The meters stay dark: the pairs started so far are stopped again.
      for (int started = 0; started < slot; ++started)
        waveInMessage(PairHandle(started), CTL_IN_METER_OFF, 0, 0);
      return false;
    }
  }
  // Without pairs the loop succeeds trivially, yet metering still counts as off.
  FMetering = FPairs > 0;
  return FMetering;
}

void TInputDriver::StopMeters() {
  if (!FMetering)
    return;
  for (int slot = 0; slot < FPairs; ++slot)
    waveInMessage(PairHandle(slot), CTL_IN_METER_OFF, 0, 0);
  FMetering = false;
}

bool TInputDriver::ReadPeaks(int slot, int32_t& left, int32_t& right) {
  if (waveInMessage(PairHandle(slot), CTL_IN_GET_PEAKS, FPeakBuffer->Address(), 0) !=
      MMSYSERR_NOERROR)
    return false;
  left = FPeakBuffer->Int(0);
  right = FPeakBuffer->Int(1);
  return true;
}
