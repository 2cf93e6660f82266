/*
 * Sends a mixer window's fader, mute and meter requests to the driver, with a TMixerSide table
 * choosing the device, message numbers and word format. Requests pass through Message, which picks
 * the wave-in or wave-out call; the driver writes its answers into TShared16 blocks, which are
 * then decoded. Open must fill the handles and Allocate the buffers before anything is read, and
 * Close releases both. FMetering remembers whether the pairs are metering, so repeated starts and
 * stops send nothing.
 */
#include "manager/mixer/mixdriver.h"

#include <algorithm>
#include <cstring>

#include "manager/driver/devices.h"
#include "platform/win/wow32.h"
#include "platform/winmm/drvmsgs.h"

namespace {

// Zeroed memory makes a block read as 0 until something is written to it.
constexpr WORD GMEM_FIXED_ZEROINIT = 0x40;

} // namespace

// TMixerDriver keeps a reference to its side, so the table has to outlive the driver, as this
// namespace-scope object does.
const TMixerSide InputMixerSide = {.Output = false,
                                   .SetFader = CTL_IN_SET_GAIN,
                                   .GetFader = CTL_IN_GET_GAIN,
                                   .SetMute = CTL_IN_SET_MUTE,
                                   .GetMute = CTL_IN_GET_MUTE,
                                   .MeterOn = CTL_IN_METER_ON,
                                   .MeterOff = CTL_IN_METER_OFF,
                                   .GetPeaks = CTL_IN_GET_PEAKS,
                                   .FaderWord = GainWord,
                                   .FaderOf = GainOf};

TShared16::TShared16(uint32_t size) : FSize(size) {
  FAddress = WOWGlobalAllocLock16(GMEM_FIXED_ZEROINIT, size, nullptr);
  // Fixing the block keeps it in place while the flat pointer is held. If this step fails, Valid
  // is false but FAddress stays set, so the destructor still frees the block.
  if (FAddress)
    FFlat = WOWGetVDMPointerFix(FAddress, size, TRUE);
}

TShared16::~TShared16() {
  // The pointer is unfixed before its memory is freed, the reverse of the constructor.
  if (FFlat)
    WOWGetVDMPointerUnfix(FAddress);
  if (FAddress)
    WOWGlobalUnlockFree16(FAddress);
}

uint32_t TShared16::Word() const {
  uint32_t word = 0;
  if (FFlat && FSize >= 4)
    std::memcpy(&word, FFlat, 4);
  return word;
}

void TShared16::SetWords(uint16_t low, uint16_t high) {
  if (FFlat && FSize >= 4) {
    // The low word is the left channel's: SetWords(0, 0xFFFF) stores 0xFFFF0000.
    uint32_t word = uint32_t(low) | uint32_t(high) << 16;
    std::memcpy(FFlat, &word, 4);
  }
}

int32_t TShared16::Int(int index) const {
  int32_t value = 0;
  // The whole value must fit: in an 8-byte block Int(1) ends at byte 8 and is read, while Int(2)
  // would need 12 and gives 0.
  if (FFlat && uint32_t(index + 1) * 4 <= FSize)
    std::memcpy(&value, static_cast<const char*>(FFlat) + 4 * index, 4);
  return value;
}

TMixerDriver::TMixerDriver(const TMixerSide& side, int cardCount)
    : FSide(side), FPairs(2 * std::clamp(cardCount, 0, 4)) {}

void TMixerDriver::Open(HWND window) {
  FWindow = window;
  OpenControlHandles(window, FSide.Output, 0, 3, 0, FPairs / 2 - 1, FHandles.data());
}

bool TMixerDriver::Allocate() {
  FFaderBuffer = std::make_unique<TShared16>(4);
  FMuteBuffer = std::make_unique<TShared16>(4);
  FPeakBuffer = std::make_unique<TShared16>(8);
  return FFaderBuffer->Valid() && FMuteBuffer->Valid() && FPeakBuffer->Valid();
}

void TMixerDriver::Close() {
  CloseControlHandles(FSide.Output, 2 * FPairs, FHandles.data());
  FFaderBuffer.reset();
  FMuteBuffer.reset();
  FPeakBuffer.reset();
}

MMRESULT TMixerDriver::Message(uint32_t handle, UINT message, DWORD_PTR param) const {
  return FSide.Output ? waveOutMessage(HWAVEOUT(handle), message, param, 0)
                      : waveInMessage(HWAVEIN(handle), message, param, 0);
}

MMRESULT TMixerDriver::PairMessage(int slot, UINT message, DWORD_PTR param) const {
  // Slot 3 covers channels 6 and 7, so its messages use handle 6.
  return Message(FHandles[size_t(2 * slot)], message, param);
}

// Faders and mutes.

uint32_t TMixerDriver::FaderHalf(int position) const {
  // With the right position at 0, what remains is the value for the low half.
  return FSide.FaderWord(position, 0);
}

void TMixerDriver::SendFaderWord(int channel, uint32_t word) {
  if (channel >= 0 && channel < 2 * FPairs)
    Message(FHandles[size_t(channel)], FSide.SetFader, word);
}

bool TMixerDriver::ReadFader(int channel, int& position) {
  if (Message(FHandles[size_t(channel)], FSide.GetFader, FFaderBuffer->Address()) !=
      MMSYSERR_NOERROR)
    return false;
  position = FSide.FaderOf(FFaderBuffer->Word(), channel % 2 == 1);
  return true;
}

void TMixerDriver::SendMuteWord(int slot, uint32_t word) {
  if (IsPair(slot))
    PairMessage(slot, FSide.SetMute, word);
}

void TMixerDriver::ClearMuteAnswer() {
  if (FMuteBuffer)
    FMuteBuffer->SetWords(0, 0xFFFF);
}

bool TMixerDriver::ReadMuteWord(int slot, uint32_t& word) {
  // The buffer is shared by all pairs and not reset here, so a successful answer that writes
  // nothing yields the word already in it.
  if (PairMessage(slot, FSide.GetMute, FMuteBuffer->Address()) != MMSYSERR_NOERROR)
    return false;
  word = FMuteBuffer->Word();
  return true;
}

// Meters.

bool TMixerDriver::StartMeters() {
  if (FMetering)
    return true;
  for (int slot = 0; slot < FPairs; ++slot) {
    // If slot 2 refuses, slots 0 and 1 are switched off and FMetering stays false, so a later call
    // tries all pairs again.
    if (PairMessage(slot, FSide.MeterOn, 0) != MMSYSERR_NOERROR) {
      // The meters stay dark: the pairs started so far are stopped again.
      for (int started = 0; started < slot; ++started)
        PairMessage(started, FSide.MeterOff, 0);
      return false;
    }
  }
  FMetering = FPairs > 0;
  return FMetering;
}

void TMixerDriver::StopMeters() {
  if (!FMetering)
    return;
  for (int slot = 0; slot < FPairs; ++slot)
    PairMessage(slot, FSide.MeterOff, 0);
  FMetering = false;
}

bool TMixerDriver::ReadPeaks(int slot, int32_t& left, int32_t& right) {
  if (PairMessage(slot, FSide.GetPeaks, FPeakBuffer->Address()) != MMSYSERR_NOERROR)
    return false;
  // Decoding is separate from asking, so peaks already in the buffer can be taken without another
  // message.
  TakePeaks(left, right);
  return true;
}

void TMixerDriver::TakePeaks(int32_t& left, int32_t& right) const {
  left = FPeakBuffer->Int(0);
  right = FPeakBuffer->Int(1);
}
