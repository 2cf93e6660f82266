// The input mixer's side of the driver: a control handle per input
// channel, and the buffers of the gains, mutes and peaks it reads.
#pragma once

#include <array>
#include <memory>

#include "manager/mixer/mixdriver.h"

class TInputDriver : public TMixerDriver {
public:
  explicit TInputDriver(int cardCount);
  TInputDriver(const TInputDriver&) = delete;
  TInputDriver& operator=(const TInputDriver&) = delete;

  // Opens a handle on every input channel of every card; a handle that
  // cannot be opened raises the silent abort.
  void Open(HWND window) override;
  // Takes the buffers; whether all could be had.
  bool Allocate() override;
  // Closes the handles and frees the buffers.
  void Close() override;

  // Gains: each half the fader's position × 256.
  uint32_t FaderHalf(int position) const override;
  void SendFaderWord(int channel, uint32_t word) override;
  bool ReadFader(int channel, int& position) override;
  void SendMuteWord(int slot, uint32_t word) override;
  void ClearMuteAnswer() override;
  bool ReadMuteWord(int slot, uint32_t& word) override;
  // All pairs or none: a pair that cannot start stops those started.
  bool StartMeters() override;
  void StopMeters() override;
  bool ReadPeaks(int slot, int32_t& left, int32_t& right) override;

private:
  // A pair's messages go on its first channel's handle.
  HWAVEIN PairHandle(int slot) const { return HWAVEIN(FHandles[size_t(2 * slot)]); }
  bool IsPair(int slot) const { return slot >= 0 && slot < FPairs; }

  const int FPairs;
  // Index 4c + channel.
  std::array<uint32_t, 16> FHandles{};
  std::unique_ptr<TShared16> FGainBuffer;
  std::unique_ptr<TShared16> FMuteBuffer;
  std::unique_ptr<TShared16> FPeakBuffer;
  bool FMetering = false;
};
