// The card driver's wave messages on control handles, their value words and
// the records they carry: what the manager sends and the driver answers.
#pragma once

#include <cstddef>
#include <cstdint>

// The two standard volume messages, WODM_GETVOLUME and WODM_SETVOLUME, are
// winmm's own.
#include "platform/winmm/mmddk.h"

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
constexpr UINT CTL_IN_GET_GAIN = 0x4032;
constexpr UINT CTL_IN_SET_GAIN = 0x4033;
constexpr UINT CTL_IN_METER_ON = 0x4038;
constexpr UINT CTL_IN_METER_OFF = 0x4039;
constexpr UINT CTL_IN_GET_PEAKS = 0x403A;
constexpr UINT CTL_IN_GET_MUTE = 0x4042;
constexpr UINT CTL_IN_SET_MUTE = 0x4043;
constexpr UINT CTL_IN_NOTIFY_ON = 0x4044;
constexpr UINT CTL_IN_NOTIFY_OFF = 0x4045;

// Event masks of a NotifyRecord.
constexpr uint16_t NOTIFY_VOLUME = 0x0100;
constexpr uint16_t NOTIFY_MUTE = 0x0200;
constexpr uint16_t NOTIFY_MONITOR = 0x0400;
constexpr uint16_t NOTIFY_RECORD = 0x00DC;

// The state bits a record event carries in wParam.
constexpr WPARAM RECORD_RECORDING = 0x04;
constexpr WPARAM RECORD_PUNCHING = 0x40;
constexpr WPARAM RECORD_IGNORE = 0x100;

// The gain word: each half the gain (31 to 164) × 256, left low.
constexpr DWORD GainWord(int left, int right) {
  return DWORD(left * 256) | DWORD(right * 256) << 16;
}
// A read gain is the high byte of its half.
constexpr int GainOf(DWORD word, bool right) {
  return int(((right ? word >> 16 : word) >> 8) & 0xFF);
}

// The volume word: each half the volume (4 to 127) × 512, left low.
constexpr DWORD VolumeWord(int left, int right) {
  return DWORD(left * 512) | DWORD(right * 512) << 16;
}
// A read volume is bits 9 to 15 of its half, raised to 4 when lower.
constexpr int VolumeOf(DWORD word, bool right) {
  int v = int(((right ? word >> 16 : word) >> 9) & 0x7F);
  return v < 4 ? 4 : v;
}

// The mute word: a half of 0xFFFF mutes its channel; any non-zero half
// reads as muted.
constexpr DWORD MuteWord(bool left, bool right) {
  return (left ? 0xFFFFu : 0u) | (right ? 0xFFFF0000u : 0u);
}
constexpr bool MutedOf(DWORD word, bool right) {
  return ((right ? word >> 16 : word) & 0xFFFF) != 0;
}

// The routing of one output pair, as the driver takes it.
#pragma pack(push, 1)
struct MonitorWord {
  uint8_t OnRec;   // 1: route only while the source records
  uint8_t OnPunch; // 1: route only while the source punches in
  int16_t Source;  // input pair of the same card, -1 = no monitoring

  static constexpr MonitorWord FromWord(DWORD word) {
    return MonitorWord{uint8_t(word & 0xFF), uint8_t((word >> 8) & 0xFF), int16_t(word >> 16)};
  }
  constexpr DWORD Word() const {
    return DWORD(OnRec) | DWORD(OnPunch) << 8 | DWORD(uint16_t(Source)) << 16;
  }
};
#pragma pack(pop)
static_assert(sizeof(MonitorWord) == 4);
static_assert(offsetof(MonitorWord, OnPunch) == 1 && offsetof(MonitorWord, Source) == 2);
// The monitor word of an output pair that plays its playback.
constexpr DWORD NoMonitoring = 0xFFFF0000u;

// A registration for the driver's notifications, little-endian, in 16-bit
// memory: when an event of the mask occurs, the driver posts Message to
// Window16 with Param as lParam.
#pragma pack(push, 1)
struct NotifyRecord {
  uint16_t EventMask;
  uint16_t Window16;
  uint16_t Message;
  uint32_t Param;
  uint32_t Reserved = 0;

  // The record read from and written to its 14 bytes, whatever the byte
  // order of the machine reading it.
  static NotifyRecord Decode(const uint8_t* bytes) {
    auto u16 = [&](int at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    return {u16(0), u16(2), u16(4), u32(6), u32(10)};
  }
  void Encode(uint8_t* bytes) const {
    auto put = [&](int at, uint32_t value, int size) {
      for (int i = 0; i < size; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
    };
    put(0, EventMask, 2);
    put(2, Window16, 2);
    put(4, Message, 2);
    put(6, Param, 4);
    put(10, Reserved, 4);
  }
};
#pragma pack(pop)
static_assert(sizeof(NotifyRecord) == 14);
static_assert(offsetof(NotifyRecord, Window16) == 2 && offsetof(NotifyRecord, Message) == 4 &&
              offsetof(NotifyRecord, Param) == 6 && offsetof(NotifyRecord, Reserved) == 10);

// Peak pair: left then right, full scale 32767.
struct TPeakPair {
  int32_t Left;
  int32_t Right;
};
static_assert(sizeof(TPeakPair) == 8);
