// The driver side of a mixer window: what the window's faders, mutes and
// meters ask of the card, on the control handles and through the 16-bit
// buffers that the window's driver object keeps for its life. The input
// mixer's (inputdriver.h) and the output mixer's (outputdriver.h) differ
// in their messages and words; the window sees them as this.
//
// Index conventions: card c, pair p of the card, channel 4c + channel,
// pair slot 2c + p.
#pragma once

#include <cstdint>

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

class TMixerDriver {
public:
  virtual ~TMixerDriver() = default;

  // Opens a control handle on every channel of every card, window getting
  // what the driver posts; a handle that cannot be opened raises the
  // silent abort.
  virtual void Open(HWND window) = 0;
  // Takes the 16-bit buffers; whether all could be had.
  virtual bool Allocate() = 0;
  // Gives the handles back and frees the buffers.
  virtual void Close() = 0;

  // A fader's half of its pair's value word, for its position.
  virtual uint32_t FaderHalf(int position) const = 0;
  // Sends the value word of a pair on the channel of the fader moved.
  virtual void SendFaderWord(int channel, uint32_t word) = 0;
  // The position the driver's value gives the fader of a channel; false
  // when the driver cannot tell.
  virtual bool ReadFader(int channel, int& position) = 0;
  // Sends the mute word of a pair: a half of 0xFFFF mutes its channel.
  virtual void SendMuteWord(int slot, uint32_t word) = 0;
  // The pair's mute word; false when the driver cannot tell. Before the
  // mutes of all pairs are read, the answer is set to the left channel
  // playing and the right one muted, which is what a pair reads as when
  // the driver says yes and writes nothing.
  virtual void ClearMuteAnswer() = 0;
  virtual bool ReadMuteWord(int slot, uint32_t& word) = 0;
  // Starts the driver's metering of every pair; false when it stays off.
  // True at once while it runs.
  virtual bool StartMeters() = 0;
  virtual void StopMeters() = 0;
  // The pair's peaks, left and right, while metering; false when they
  // cannot be read.
  virtual bool ReadPeaks(int slot, int32_t& left, int32_t& right) = 0;
};
