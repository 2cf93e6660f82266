// The driver's messages on control handles as the card answers them: their
// numbers, what their dwParam1 carries, the value words and the
// notification record.
#pragma once

#include "platform/winmm/mmddk.h"

#include <cstdint>

// Output side (waveOutMessage), besides WODM_GETVOLUME and WODM_SETVOLUME.
constexpr UINT CTL_OUT_GET_MUTE = 0x4001;
constexpr UINT CTL_OUT_SET_MUTE = 0x4002;
constexpr UINT CTL_OUT_METER_ON = 0x4007;
constexpr UINT CTL_OUT_METER_OFF = 0x4008;
constexpr UINT CTL_OUT_GET_PEAKS = 0x4009;
constexpr UINT CTL_OUT_GET_MONITOR = 0x400A;
constexpr UINT CTL_OUT_SET_MONITOR = 0x400B;
constexpr UINT CTL_OUT_NOTIFY_ON = 0x400F;
constexpr UINT CTL_OUT_NOTIFY_OFF = 0x4010;
constexpr UINT CTL_OUT_GET_DEVNODE = 0x4011;
// Input side (waveInMessage).
constexpr UINT CTL_IN_GET_GAIN = 0x4032;
constexpr UINT CTL_IN_SET_GAIN = 0x4033;
constexpr UINT CTL_IN_METER_ON = 0x4038;
constexpr UINT CTL_IN_METER_OFF = 0x4039;
constexpr UINT CTL_IN_GET_PEAKS = 0x403A;
constexpr UINT CTL_IN_GET_MUTE = 0x4042;
constexpr UINT CTL_IN_SET_MUTE = 0x4043;
constexpr UINT CTL_IN_NOTIFY_ON = 0x4044;
constexpr UINT CTL_IN_NOTIFY_OFF = 0x4045;

// What dwParam1 of a message carries.
enum class TWaveParam {
  None,       // nothing (sent as 0)
  Value,      // a 32-bit word
  Read,       // the 16:16 address of a buffer of Size bytes that receives the answer
  Register,   // the 16:16 address of a notification record (Size bytes), read at once
  Unregister, // the address a record was registered with
};

struct TWaveMessageInfo {
  UINT Code;
  bool Input; // sent on an input handle, else on an output handle
  TWaveParam Param;
  uint32_t Size;
  const char* Name;
};

// The message of that number, or nullptr.
const TWaveMessageInfo* FindWaveMessage(UINT code);

// Event masks of a notification record, and the wParam bits of a record
// event.
constexpr uint16_t NotifyVolume = 0x0100;
constexpr uint16_t NotifyMute = 0x0200;
constexpr uint16_t NotifyMonitor = 0x0400;
constexpr uint16_t NotifyRecord = 0x00DC;
constexpr uint32_t RecordRecording = 0x04;
constexpr uint32_t RecordPunching = 0x40;
constexpr uint32_t RecordIgnore = 0x100;

// The notification record, 14 bytes little-endian in 16-bit memory.
constexpr uint32_t NotifyRecordSize = 14;
struct TNotifyRecord {
  uint16_t EventMask = 0;
  uint16_t Window16 = 0;
  uint16_t Message = 0;
  uint32_t Param = 0;

  static TNotifyRecord Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

// The monitor word: bits 0-7 OnRec, bits 8-15 OnPunch, bits 16-31 the source
// input pair as a signed number, -1 for none.
struct TMonitorWord {
  bool OnRec;
  bool OnPunch;
  int16_t Source;
  static constexpr TMonitorWord Decode(uint32_t word) {
    return {(word & 0xFF) != 0, (word & 0xFF00) != 0, int16_t(word >> 16)};
  }
};
constexpr uint32_t NoMonitoring = 0xFFFF0000u;
