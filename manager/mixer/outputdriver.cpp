/*
 * Carries the output mixer's requests to the wave devices and owns the memory and input handles
 * they need. Allocate has to succeed before notifications are registered or monitor words read,
 * since these use its buffers unchecked. TRouting decides which input a pair monitors and calls
 * the route methods here. In return, the meter methods ask the routing whether a pair shows its
 * input or its output. Peaks and monitor words come back through shared buffers that have a 16:16
 * address for the driver and a flat one for this code.
 */
#include "manager/mixer/outputdriver.h"

#include <cstring>
#include <tuple>

#include "manager/controls/usermsgs.h"
#include "manager/driver/devices.h"
#include "platform/win/wow32.h"
#include "platform/winmm/drvmsgs.h"

namespace {

// The 16:16 address of the pair's record of a block of notification
// records.
uint32_t NoteAddress(const TShared16& notes, int slot) {
  // The low half of a 16:16 address is the offset, so adding to it stays within the selector as
  // long as the block does not carry past 64K.
  return notes.Address() + uint32_t(slot * sizeof(NotifyRecord));
}

// The pointer is null before Allocate and after Close, and an allocated block can itself be
// invalid, so both are tested.
bool Valid(const std::unique_ptr<TShared16>& buffer) {
  return buffer && buffer->Valid();
}

// Volumes: each half the position × 512.
const TMixerSide OutputMixerSide = {.Output = true,
                                    .SetFader = WODM_SETVOLUME,
                                    .GetFader = WODM_GETVOLUME,
                                    .SetMute = CTL_OUT_SET_MUTE,
                                    .GetMute = CTL_OUT_GET_MUTE,
                                    .MeterOn = CTL_OUT_METER_ON,
                                    .MeterOff = CTL_OUT_METER_OFF,
                                    .GetPeaks = CTL_OUT_GET_PEAKS,
                                    .FaderWord = VolumeWord,
                                    .FaderOf = VolumeOf};

} // namespace

TOutputDriver::TOutputDriver(int cardCount) : TMixerDriver(OutputMixerSide, cardCount) {}

bool TOutputDriver::Allocate() {
  // The base's result is kept instead of returned early, so that all five pointers are set when
  // the last line dereferences them. After a false result some buffers may exist; Close releases
  // them.
  bool base = TMixerDriver::Allocate();
  FMonitorBuffer = std::make_unique<TShared16>(4);
  // Eight records serve four cards of two pairs each.
  FRecordNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FVolumeNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FMuteNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FMonitorNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  return base && FMonitorBuffer->Valid() && FRecordNotes->Valid() && FVolumeNotes->Valid() &&
         FMuteNotes->Valid() && FMonitorNotes->Valid();
}

// Order matters: notifications are turned off while the output handles are open and the records
// still exist, then the handles close, and the buffers go last. RemoveRecordNotes needs open input
// handles, so it belongs before this call.
void TOutputDriver::Close() {
  for (int slot = 0; slot < FPairs; ++slot)
    for (auto* notes : {&FVolumeNotes, &FMuteNotes, &FMonitorNotes})
      if (Valid(*notes) && FHandles[size_t(2 * slot)])
        PairMessage(slot, CTL_OUT_NOTIFY_OFF, NoteAddress(**notes, slot));
  CloseControlHandles(false, 2 * FPairs, FInHandles.data());
  TMixerDriver::Close();
  for (auto* buffer : {&FMonitorBuffer, &FRecordNotes, &FVolumeNotes, &FMuteNotes, &FMonitorNotes})
    buffer->reset();
}

// Notifications. The parameter of an output notification names the pair as
// (c shl 16) or p; that of a record notification names the pair slot.

void TOutputDriver::FillNote(TShared16& notes, int slot, uint16_t mask, UINT message,
                             uint32_t param) {
  // The record carries a 16-bit window handle, so FWindow must be set before any record is filled.
  NotifyRecord note{mask, WOWHandle16(uint32_t(FWindow), WOW_TYPE_HWND), uint16_t(message), param,
                    0};
  // Uses the same offset as NoteAddress, so the record written here is the one whose address is
  // registered.
  std::memcpy(static_cast<char*>(notes.Flat()) + slot * sizeof(NotifyRecord), &note,
              sizeof(NotifyRecord));
}

void TOutputDriver::RegisterOutputNotes() {
  for (int slot = 0; slot < FPairs; ++slot) {
    // Slot 5 is pair 1 of card 2, which gives 0x00020001.
    uint32_t param = uint32_t(slot / 2) << 16 | uint32_t(slot % 2);
    for (auto [notes, mask, message] :
         {std::tuple{FVolumeNotes.get(), NOTIFY_VOLUME, UM_VOLUME_CHANGED},
          std::tuple{FMuteNotes.get(), NOTIFY_MUTE, UM_MUTE_CHANGED},
          std::tuple{FMonitorNotes.get(), NOTIFY_MONITOR, UM_MONITOR_CHANGED}}) {
      // The driver is handed just an address, so the record has to be complete before it is
      // registered.
      FillNote(*notes, slot, mask, message, param);
      PairMessage(slot, CTL_OUT_NOTIFY_ON, NoteAddress(*notes, slot));
    }
  }
}

void TOutputDriver::RemoveRecordNotes() {
  for (int slot = 0; slot < FPairs; ++slot)
    RemoveRecordNote(slot);
}

void TOutputDriver::RegisterRecordNote(int slot) {
  // The parameter is the plain slot, 5 for slot 5, unlike the packed form above. The input must
  // already be open, as the registration goes through its handle.
  FillNote(*FRecordNotes, slot, NOTIFY_RECORD, UM_RECORD_EVENT, uint32_t(slot));
  waveInMessage(InPair(slot), CTL_IN_NOTIFY_ON, NoteAddress(*FRecordNotes, slot), 0);
}

void TOutputDriver::RemoveRecordNote(int slot) {
  // TRouting::Apply calls this before each change of the user's, also for pairs without an input,
  // so missing buffers and handles are passed over.
  if (Valid(FRecordNotes) && InPair(slot))
    waveInMessage(InPair(slot), CTL_IN_NOTIFY_OFF, NoteAddress(*FRecordNotes, slot), 0);
}

// Routing.

bool TOutputDriver::ReadMonitor(int slot, uint32_t& word) {
  // One buffer serves all pairs, so its word is taken before another request can overwrite it. On
  // failure the caller's word is left untouched.
  if (PairMessage(slot, CTL_OUT_GET_MONITOR, FMonitorBuffer->Address()) != MMSYSERR_NOERROR)
    return false;
  word = FMonitorBuffer->Word();
  return true;
}

void TOutputDriver::SendMonitor(int slot, uint32_t word) {
  PairMessage(slot, CTL_OUT_SET_MONITOR, word);
}

void TOutputDriver::OpenInputs(int slot, int source) {
  int card = slot / 2;
  // The channels follow the source, but the place of the handles follows the output slot: slot 5
  // with source 1 opens channels 2 and 3 of card 2 into entries 10 and 11.
  OpenControlHandles(FWindow, false, 2 * source, 2 * source + 1, card, card,
                     &FInHandles[size_t(2 * slot)]);
}

void TOutputDriver::CloseInputs(int slot) {
  CloseControlHandles(false, 2, &FInHandles[size_t(2 * slot)]);
}

// Meters.

void TOutputDriver::SwitchPairMeters(int slot, bool input, bool on) {
  if (!FMetering)
    return;
  if (input)
    waveInMessage(InPair(slot), on ? CTL_IN_METER_ON : CTL_IN_METER_OFF, 0, 0);
  else
    PairMessage(slot, on ? CTL_OUT_METER_ON : CTL_OUT_METER_OFF, 0);
}

bool TOutputDriver::StartMeters() {
  if (FMetering)
    return true;
  // With no pairs the answer is false, so the window does not join the meter clock.
  if (FPairs == 0)
    return false;
  // Set before the loop, because SwitchPairMeters does nothing while it is false.
  FMetering = true;
  for (int slot = 0; slot < FPairs; ++slot)
    SwitchPairMeters(slot, MetersInput(slot), true);
  return true;
}

void TOutputDriver::StopMeters() {
  if (!FMetering)
    return;
  // Switches off whatever each pair meters now. That matches what was switched on because
  // TRouting::Apply moves the meters whenever the source changes.
  for (int slot = 0; slot < FPairs; ++slot)
    SwitchPairMeters(slot, MetersInput(slot), false);
  // Cleared after the loop for the same reason; earlier, the meters would stay on.
  FMetering = false;
}

bool TOutputDriver::ReadPeaks(int slot, int32_t& left, int32_t& right) {
  if (!MetersInput(slot))
    return TMixerDriver::ReadPeaks(slot, left, right);
  // Without an open input there is nothing to ask, and the false result makes PollPeaks keep the
  // old display.
  if (!InPair(slot) ||
      waveInMessage(InPair(slot), CTL_IN_GET_PEAKS, FPeakBuffer->Address(), 0) != MMSYSERR_NOERROR)
    return false;
  TakePeaks(left, right);
  return true;
}
