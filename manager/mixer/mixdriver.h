// The driver side of a mixer window: what the window's faders, mutes and
// meters ask of the card, on the control handles and through the 16-bit
// buffers that the window's driver object keeps for its life. The two
// mixers differ in their devices, messages and words (TMixerSide); the
// output mixer's adds the routing and the notifications (outputdriver.h).
//
// Index conventions: card c, pair p of the card, channel 4c + channel,
// pair slot 2c + p.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/winmm/mmsystem.h"

// A block of 16-bit shared memory for the driver's answers: its 16:16
// address goes to the driver, the window reads it through the flat
// pointer.
class TShared16 {
public:
  explicit TShared16(uint32_t size);
  ~TShared16();
  TShared16(const TShared16&) = delete;
  TShared16& operator=(const TShared16&) = delete;

  // Both are 0 (nullptr) when the block could not be had.
  uint32_t Address() const { return FAddress; }
  void* Flat() const { return FFlat; }
  bool Valid() const { return FFlat != nullptr; }
  uint32_t Word() const;
  void SetWords(uint16_t low, uint16_t high);
  int32_t Int(int index) const;

private:
  uint32_t FAddress = 0;
  void* FFlat = nullptr;
  uint32_t FSize;
};

// What tells the mixers' driver sides apart: the devices their handles
// are opened on and the messages and words of their faders, mutes and
// meters.
struct TMixerSide {
  bool Output;
  UINT SetFader, GetFader;
  UINT SetMute, GetMute;
  UINT MeterOn, MeterOff, GetPeaks;
  // The pair's word for the faders' positions, left in the low half.
  DWORD (*FaderWord)(int left, int right);
  // The fader position a half of the driver's word gives.
  int (*FaderOf)(DWORD word, bool right);
};

// The input mixer's side: gains, each half the position × 256.
extern const TMixerSide InputMixerSide;

class TMixerDriver {
public:
  TMixerDriver(const TMixerSide& side, int cardCount);
  virtual ~TMixerDriver() = default;
  TMixerDriver(const TMixerDriver&) = delete;
  TMixerDriver& operator=(const TMixerDriver&) = delete;

  // Opens a control handle on every channel of every card, window getting
  // what the driver posts; a handle that cannot be opened raises the
  // silent abort.
  void Open(HWND window);
  // Takes the 16-bit buffers; whether all could be had.
  virtual bool Allocate();
  // Gives the handles back and frees the buffers.
  virtual void Close();

  // A fader's half of its pair's value word, for its position.
  uint32_t FaderHalf(int position) const;
  // Sends the value word of a pair on the channel of the fader moved.
  void SendFaderWord(int channel, uint32_t word);
  // The position the driver's value gives the fader of a channel; false
  // when the driver cannot tell.
  bool ReadFader(int channel, int& position);
  // Sends the mute word of a pair: a half of 0xFFFF mutes its channel.
  void SendMuteWord(int slot, uint32_t word);
  // Before the mutes of all pairs are read, the answer is set to the left
  // channel playing and the right one muted, which is what a pair reads
  // as when the driver says yes and writes nothing.
  void ClearMuteAnswer();
  // The pair's mute word; false when the driver cannot tell.
  bool ReadMuteWord(int slot, uint32_t& word);
  // Starts the driver's metering of every pair; false when it stays off.
  // True at once while it runs. All pairs or none: a pair that cannot
  // start stops those started.
  virtual bool StartMeters();
  virtual void StopMeters();
  // The pair's peaks, left and right, while metering; false when they
  // cannot be read.
  virtual bool ReadPeaks(int slot, int32_t& left, int32_t& right);

protected:
  // A message on a pair's handle, its first channel's.
  MMRESULT PairMessage(int slot, UINT message, DWORD_PTR param) const;
  // The peaks the last read left in the buffer.
  void TakePeaks(int32_t& left, int32_t& right) const;
  bool IsPair(int slot) const { return slot >= 0 && slot < FPairs; }

  const TMixerSide& FSide;
  const int FPairs;
  HWND FWindow = HWND(0);
  // Index 4c + channel.
  std::array<uint32_t, 16> FHandles{};
  std::unique_ptr<TShared16> FPeakBuffer;
  bool FMetering = false;

private:
  MMRESULT Message(uint32_t handle, UINT message, DWORD_PTR param) const;

  std::unique_ptr<TShared16> FFaderBuffer;
  std::unique_ptr<TShared16> FMuteBuffer;
};
