// The wave devices the system lists, and the payloads of the wave side's
// commands and events on the card's socket (sizes in protocol.h). All
// numbers are little-endian; Decode refuses a payload of the wrong size or
// with a field out of its range.
#pragma once

#include "sim/card/protocol.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr uint16_t CardMid = 211;
constexpr uint16_t CardInPid = 31;
constexpr uint16_t CardOutPid = 32;
constexpr size_t DeviceNameSize = 32; // with its terminating zero
constexpr int PairsPerCard = 2;
constexpr int ChannelsPerCard = 4;

// One wave device as the system lists it. A device of the card is bound to
// a card (0 to 3) and a stereo pair (0 or 1) and opens in control mode; any
// other device (Card -1) refuses every open.
struct TWaveDevice {
  uint16_t Mid = 0;
  uint16_t Pid = 0;
  std::string Name;
  int Card = -1;
  int Pair = -1;

  bool IsCards() const { return Card >= 0; }
  bool operator==(const TWaveDevice&) const = default;
};

// The name of a card's device: "Tarvo4-M Record 1-2", "Tarvo4-M Playback 5-6",
// the pair's channels counted through all cards from 1.
std::string CardDeviceName(bool input, int card, int pair);
// A card's device with its own ids and name.
TWaveDevice CardDevice(bool input, int card, int pair);
// Every pair of the cards in turn: card 0 pair 0, card 0 pair 1, card 1 ...
std::vector<TWaveDevice> DefaultWaveDevices(bool input, int cards);

// CmdDeviceList's reply: uint16 inputs, uint16 outputs, then MaxWaveDevices
// entries for the inputs and as many for the outputs, each: uint16 mid,
// uint16 pid, uint8 card (0xFF: not the card's), uint8 pair, 2 bytes 0,
// 32 bytes of name ending in a zero.
struct TDeviceList {
  std::vector<TWaveDevice> Inputs;
  std::vector<TWaveDevice> Outputs;

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TDeviceList& list);
};

// CmdOpenHandle: uint32 handle (the process's number for it), uint32 device
// number, uint32 1 for an input device, uint32 the callback window.
struct TOpenRequest {
  uint32_t Handle = 0;
  uint32_t Device = 0;
  bool Input = false;
  uint32_t Window = 0;

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TOpenRequest& request);
};

// CmdWaveMessage: uint32 handle, uint32 message, uint32 dwParam1 (the value,
// or the address a record was registered with), then the 14-byte
// notification record of a registration (else zeros), 2 bytes 0.
struct TWaveRequest {
  uint32_t Handle = 0;
  uint32_t Message = 0;
  uint32_t Param = 0;
  std::array<uint8_t, 14> Record{};

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TWaveRequest& request);
};

// The reply to CmdWaveMessage and CmdPairMessage: uint32 the message's
// result (an MMSYSERR code), then 8 bytes of answer for the messages that
// read (the first 4 or all 8 used).
struct TWaveReply {
  uint32_t Result = 0;
  std::array<uint8_t, 8> Data{};

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TWaveReply& reply);
};

// CmdPairMessage: uint8 card, uint8 pair, uint8 1 for the input pair, 1 byte
// 0, uint32 message, uint32 value.
struct TPairRequest {
  int Card = 0;
  int Pair = 0;
  bool Input = false;
  uint32_t Message = 0;
  uint32_t Value = 0;

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TPairRequest& request);
};

// CmdSetSignal: uint8 card, uint8 channel of the card (0 to 3), uint8 1 for
// the playback signal of an output channel (else the input's signal), 1 byte
// 0, int32 level 0 to 32767.
struct TSignalRequest {
  int Card = 0;
  int Channel = 0;
  bool Playback = false;
  int32_t Level = 0;

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TSignalRequest& request);
};

// CmdRecordEvent: uint8 card, uint8 input pair, 2 bytes 0, uint32 the state
// bits (RECORD_RECORDING, RECORD_PUNCHING, RECORD_IGNORE, ...).
struct TRecordEvent {
  int Card = 0;
  int Pair = 0;
  uint32_t Bits = 0;

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TRecordEvent& event);
};

// CmdRemoveCard's reply: uint32 entries, 4 bytes 0, then MaxRemovalAnswers
// entries: uint32 pid, uint32 window, uint32 kind, 4 bytes 0, int64 answer.
struct TRemovalAnswer {
  enum TKind : uint32_t {
    Answered = 0, // the window answered
    NoWindow = 1, // the process has no top-level window
    Silent = 2,   // the process did not answer in time, or went away
  };
  uint32_t Pid = 0;
  uint32_t Window = 0;
  TKind Kind = Answered;
  int64_t Answer = 0;
};
struct TRemovalReply {
  std::vector<TRemovalAnswer> Answers; // at most MaxRemovalAnswers

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TRemovalReply& reply);
};

// EvtNotify: uint16 window (16-bit handle), uint16 message, uint32 wParam,
// uint32 lParam, uint8 1 for a change of a value that the window reads
// back (an output pair's volume, mute or monitor word) or 0 for a record
// event, whose bits tell the window the input pair's state (the latest
// serves for those before it, unless it is one to ignore), 3 bytes 0.
struct TNotifyEvent {
  uint16_t Window = 0;
  uint16_t Message = 0;
  uint32_t WParam = 0;
  uint32_t LParam = 0;
  bool Change = false;

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TNotifyEvent& event);
};

// EvtQueryRemove: uint32 the broadcast's number, uint32 the card's device
// node.
struct TQueryRemoveEvent {
  uint32_t Id = 0;
  uint32_t DevNode = 0;

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TQueryRemoveEvent& event);
};

// EvtQueryRemoveAnswer: uint32 the broadcast's number, uint32 entries, then
// MaxWindowAnswers entries: uint32 window, 4 bytes 0, int64 its answer.
struct TQueryRemoveAnswer {
  struct TWindowAnswer {
    uint32_t Window = 0;
    int64_t Answer = 0;
  };
  uint32_t Id = 0;
  std::vector<TWindowAnswer> Windows; // at most MaxWindowAnswers

  std::vector<uint8_t> Encode() const;
  static bool Decode(std::span<const uint8_t> payload, TQueryRemoveAnswer& answer);
};
