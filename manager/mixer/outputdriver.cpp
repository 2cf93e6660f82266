#include "manager/mixer/outputdriver.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "manager/controls/usermsgs.h"
#include "manager/driver/devices.h"
#include "manager/driver/drvmsgs.h"
#include "platform/win/wow32.h"

namespace {

// The 16:16 address of the pair's record of a block of notification
// records.
uint32_t NoteAddress(const TShared16& notes, int slot) {
  return notes.Address() + uint32_t(slot * sizeof(NotifyRecord));
}

bool Valid(const std::unique_ptr<TShared16>& buffer) {
  return buffer && buffer->Valid();
}

} // namespace

TOutputDriver::TOutputDriver(int cardCount) : FPairs(2 * std::clamp(cardCount, 0, 4)) {}

void TOutputDriver::Open(HWND window) {
  FWindow = window;
  OpenControlHandles(window, true, 0, 3, 0, FPairs / 2 - 1, FOutHandles.data());
}

bool TOutputDriver::Allocate() {
  FVolumeBuffer = std::make_unique<TShared16>(4);
  FPeakBuffer = std::make_unique<TShared16>(8);
  FMonitorBuffer = std::make_unique<TShared16>(4);
  FMuteBuffer = std::make_unique<TShared16>(4);
  FRecordNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FVolumeNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FMuteNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FMonitorNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  return FVolumeBuffer->Valid() && FPeakBuffer->Valid() && FMonitorBuffer->Valid() &&
         FMuteBuffer->Valid() && FRecordNotes->Valid() && FVolumeNotes->Valid() &&
         FMuteNotes->Valid() && FMonitorNotes->Valid();
}

void TOutputDriver::Close() {
  for (int slot = 0; slot < FPairs; ++slot)
    for (auto* notes : {&FVolumeNotes, &FMuteNotes, &FMonitorNotes})
      if (Valid(*notes) && OutPair(slot))
        waveOutMessage(OutPair(slot), CTL_OUT_NOTIFY_OFF, NoteAddress(**notes, slot), 0);
  CloseControlHandles(false, 2 * FPairs, FInHandles.data());
  CloseControlHandles(true, 2 * FPairs, FOutHandles.data());
  for (auto* buffer : {&FVolumeBuffer, &FPeakBuffer, &FMonitorBuffer, &FMuteBuffer, &FRecordNotes,
                       &FVolumeNotes, &FMuteNotes, &FMonitorNotes})
    buffer->reset();
}

// Notifications. The parameter of an output notification names the pair as
// (c shl 16) or p; that of a record notification names the pair slot.

void TOutputDriver::FillNote(TShared16& notes, int slot, uint16_t mask, UINT message,
                             uint32_t param) {
  NotifyRecord note{mask, WOWHandle16(uint32_t(FWindow), WOW_TYPE_HWND), uint16_t(message), param,
                    0};
  std::memcpy(static_cast<char*>(notes.Flat()) + slot * sizeof(NotifyRecord), &note,
              sizeof(NotifyRecord));
}

void TOutputDriver::RegisterOutputNotes() {
  for (int slot = 0; slot < FPairs; ++slot) {
    uint32_t param = uint32_t(slot / 2) << 16 | uint32_t(slot % 2);
    for (auto [notes, mask, message] :
         {std::tuple{FVolumeNotes.get(), NOTIFY_VOLUME, UM_VOLUME_CHANGED},
          std::tuple{FMuteNotes.get(), NOTIFY_MUTE, UM_MUTE_CHANGED},
          std::tuple{FMonitorNotes.get(), NOTIFY_MONITOR, UM_MONITOR_CHANGED}}) {
      FillNote(*notes, slot, mask, message, param);
      waveOutMessage(OutPair(slot), CTL_OUT_NOTIFY_ON, NoteAddress(*notes, slot), 0);
    }
  }
}

void TOutputDriver::RemoveRecordNotes() {
  for (int slot = 0; slot < FPairs; ++slot)
    RemoveRecordNote(slot);
}

void TOutputDriver::RegisterRecordNote(int slot) {
  FillNote(*FRecordNotes, slot, NOTIFY_RECORD, UM_RECORD_EVENT, uint32_t(slot));
  waveInMessage(InPair(slot), CTL_IN_NOTIFY_ON, NoteAddress(*FRecordNotes, slot), 0);
}

void TOutputDriver::RemoveRecordNote(int slot) {
  if (Valid(FRecordNotes) && InPair(slot))
    waveInMessage(InPair(slot), CTL_IN_NOTIFY_OFF, NoteAddress(*FRecordNotes, slot), 0);
}

// Volumes and mutes.

uint32_t TOutputDriver::FaderHalf(int position) const {
  return uint32_t(position) << 9;
}

void TOutputDriver::SendFaderWord(int channel, uint32_t word) {
  if (channel >= 0 && channel < 2 * FPairs)
    waveOutMessage(HWAVEOUT(FOutHandles[size_t(channel)]), WODM_SETVOLUME, word, 0);
}

bool TOutputDriver::ReadFader(int channel, int& position) {
  if (waveOutMessage(HWAVEOUT(FOutHandles[size_t(channel)]), WODM_GETVOLUME,
                     FVolumeBuffer->Address(), 0) != MMSYSERR_NOERROR)
    return false;
  position = VolumeOf(FVolumeBuffer->Word(), channel % 2 == 1);
  return true;
}

void TOutputDriver::SendMuteWord(int slot, uint32_t word) {
  if (IsPair(slot))
    waveOutMessage(OutPair(slot), CTL_OUT_SET_MUTE, word, 0);
}

void TOutputDriver::ClearMuteAnswer() {
  if (FMuteBuffer)
    FMuteBuffer->SetWords(0, 0xFFFF);
}

bool TOutputDriver::ReadMuteWord(int slot, uint32_t& word) {
  if (waveOutMessage(OutPair(slot), CTL_OUT_GET_MUTE, FMuteBuffer->Address(), 0) !=
      MMSYSERR_NOERROR)
    return false;
  word = FMuteBuffer->Word();
  return true;
}

// Routing.

bool TOutputDriver::ReadMonitor(int slot, uint32_t& word) {
  if (waveOutMessage(OutPair(slot), CTL_OUT_GET_MONITOR, FMonitorBuffer->Address(), 0) !=
      MMSYSERR_NOERROR)
    return false;
  word = FMonitorBuffer->Word();
  return true;
}

void TOutputDriver::SendMonitor(int slot, uint32_t word) {
  waveOutMessage(OutPair(slot), CTL_OUT_SET_MONITOR, word, 0);
}

void TOutputDriver::OpenInputs(int slot, int source) {
  int card = slot / 2;
  OpenControlHandles(FWindow, false, 2 * source, 2 * source + 1, card, card,
                     &FInHandles[size_t(2 * slot)]);
}

void TOutputDriver::CloseInputs(int slot) {
  CloseControlHandles(false, 2, &FInHandles[size_t(2 * slot)]);
}

// Meters.

void TOutputDriver::StartPairMeters(int slot, bool input) {
  if (!FMetering)
    return;
  if (input)
    waveInMessage(InPair(slot), CTL_IN_METER_ON, 0, 0);
  else
    waveOutMessage(OutPair(slot), CTL_OUT_METER_ON, 0, 0);
}

void TOutputDriver::StopPairMeters(int slot, bool input) {
  if (!FMetering)
    return;
  if (input)
    waveInMessage(InPair(slot), CTL_IN_METER_OFF, 0, 0);
  else
    waveOutMessage(OutPair(slot), CTL_OUT_METER_OFF, 0, 0);
}

bool TOutputDriver::StartMeters() {
  if (FMetering)
    return true;
  if (FPairs == 0)
    return false;
  FMetering = true;
  for (int slot = 0; slot < FPairs; ++slot)
    StartPairMeters(slot, MetersInput(slot));
  return true;
}

void TOutputDriver::StopMeters() {
  if (!FMetering)
    return;
  for (int slot = 0; slot < FPairs; ++slot)
    StopPairMeters(slot, MetersInput(slot));
  FMetering = false;
}

// A pair that meters its monitored input reads it only while its handle is
// open.
bool TOutputDriver::ReadPeaks(int slot, int32_t& left, int32_t& right) {
  MMRESULT result;
  if (MetersInput(slot))
    result = InPair(slot) ? waveInMessage(InPair(slot), CTL_IN_GET_PEAKS, FPeakBuffer->Address(), 0)
                          : MMSYSERR_INVALHANDLE;
  else
    result = waveOutMessage(OutPair(slot), CTL_OUT_GET_PEAKS, FPeakBuffer->Address(), 0);
  if (result != MMSYSERR_NOERROR)
    return false;
  left = FPeakBuffer->Int(0);
  right = FPeakBuffer->Int(1);
  return true;
}
