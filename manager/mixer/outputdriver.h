// The output mixer's side of the driver: a control handle per output
// channel, the handles of the input pairs the output pairs monitor, the
// buffers of the volumes, mutes, peaks and monitor words it reads, and the
// registrations for the driver's notifications: the volume, mute and
// monitor changes of every output pair for the window's life, the record
// events of each input pair an armed output pair monitors.
#pragma once

#include <array>
#include <memory>

#include "manager/mixer/mixdriver.h"
#include "manager/mixer/routing.h"

class TOutputDriver : public TMixerDriver, public TRouteDriver {
public:
  // Volumes: each half the fader's position × 512.
  explicit TOutputDriver(int cardCount);

  // Also the monitor words' buffer and the notification records.
  bool Allocate() override;
  // Removes the output notifications and closes the input handles too.
  void Close() override;
  // What each pair meters: the routing's meter source.
  void FollowRouting(const TRouting* routing) { FRouting = routing; }
  // Registers for the volume, mute and monitor changes of every pair,
  // each posted with the pair as (c shl 16) or p.
  void RegisterOutputNotes();
  // Removes the record notification of every pair, whether or not one is
  // registered.
  void RemoveRecordNotes();
  // The pair's monitor word; false when the driver cannot tell.
  bool ReadMonitor(int slot, uint32_t& word);

  // Each pair by its meter source; the results are not examined.
  bool StartMeters() override;
  void StopMeters() override;
  // A pair that meters its monitored input reads it only while its handle
  // is open.
  bool ReadPeaks(int slot, int32_t& left, int32_t& right) override;

  void SendMonitor(int slot, uint32_t word) override;
  void OpenInputs(int slot, int source) override;
  void CloseInputs(int slot) override;
  void RegisterRecordNote(int slot) override;
  void RemoveRecordNote(int slot) override;
  void SwitchPairMeters(int slot, bool input, bool on) override;

private:
  HWAVEIN InPair(int slot) const { return HWAVEIN(FInHandles[size_t(2 * slot)]); }
  bool MetersInput(int slot) const { return FRouting && FRouting->MetersInput(slot); }
  // Fills the pair's record of a block of notification records.
  void FillNote(TShared16& notes, int slot, uint16_t mask, UINT message, uint32_t param);

  const TRouting* FRouting = nullptr;
  // The inputs at 4c + 2p and 4c + 2p + 1 for output pair p of card c.
  std::array<uint32_t, 16> FInHandles{};
  std::unique_ptr<TShared16> FMonitorBuffer;
  // Eight notification records each, record k for pair slot k.
  std::unique_ptr<TShared16> FRecordNotes;
  std::unique_ptr<TShared16> FVolumeNotes;
  std::unique_ptr<TShared16> FMuteNotes;
  std::unique_ptr<TShared16> FMonitorNotes;
};
