// The wire protocol between the card daemon and its clients (the driver
// module, tarvoxsim's own subcommands) on the card's Unix socket.
//
// Every message is one frame: an 8-byte header, then Length bytes of payload.
// All numbers are little-endian.
//
//   offset 0  uint32  Length   payload bytes after the header, 0 to MaxPayload
//   offset 4  uint16  Command  what is asked; a reply carries the command it answers
//   offset 6  uint16  Status   0 in a request; in a reply TStatus
//
// A client sends a request and reads one reply per request, in order. The
// payload of each command has a fixed size in each direction (the table in
// protocol.cpp; a few replies carry up to a maximum). The daemon answers a
// frame it understands but cannot take (an unknown command, a wrong payload
// size, an argument out of range) with a reply that carries only a Status; it
// drops a connection whose header makes no sense (a Length above MaxPayload,
// a non-zero Status in a request), because the frame boundary is then lost.
//
// The reply to CmdDump, which has no bound, comes in pieces: frames with
// StatusMore, each carrying the next part of the text, then one with
// StatusOk carrying the last part.
//
// The daemon serves its connections in turn and answers a connection's
// requests only while little of its output waits to be read, so a client
// that does not read its replies slows only itself. A connection beyond the
// most the daemon serves gets one frame with Command 0 and StatusBusy, and
// is closed.
//
// Command numbers are grouped:
//
//   0x0001-0x00FF  the configuration commands (the driver's DriverConfig)
//   0x0100-0x01FF  the driver module's wave side: attaching a process,
//                  the device list, handles and the messages sent on them
//   0x0200-0x02FF  another program's requests (tarvoxsim's subcommands)
//   0x8000-0xFFFF  events: frames the daemon sends on its own to an attached
//                  process (between the replies it reads), and a process's
//                  answer to one. Events are never replied to.
//
// Only a connection that has attached (CmdAttach, the driver module inside a
// process) receives events: notifications for the windows its handles
// registered, and the system's device broadcasts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CardProtocol {

constexpr size_t HeaderSize = 8;
constexpr uint32_t MaxPayload = 65536;

// Sizes of the records the configuration commands carry.
constexpr size_t StatesSize = 20;      // five signed 32-bit status words
constexpr size_t ConfigSize = 864;     // four card records of 216 bytes
constexpr size_t CardConfigSize = 216; // one card's record
constexpr size_t OnTheFlySize = 144;   // a card record from word 18 on

// Sizes of the wave side's payloads; their layouts are in wavewire.h.
constexpr size_t MaxWaveDevices = 32; // per direction
constexpr size_t DeviceEntrySize = 40;
constexpr size_t DeviceListSize = 4 + 2 * MaxWaveDevices * DeviceEntrySize;
constexpr size_t OpenHandleSize = 16;
constexpr size_t HandleSize = 4;
constexpr size_t WaveRequestSize = 28;
constexpr size_t WaveReplySize = 12;
constexpr size_t PairRequestSize = 12;
constexpr size_t SignalRequestSize = 8;
constexpr size_t RecordEventSize = 8;
constexpr size_t RemoveRequestSize = 4;
constexpr size_t MaxRemovalAnswers = 64;
constexpr size_t RemovalAnswerSize = 24;
constexpr size_t RemovalReplySize = 8 + MaxRemovalAnswers * RemovalAnswerSize;
constexpr size_t NotifyEventSize = 16;
constexpr size_t QueryRemoveSize = 8;
constexpr size_t MaxWindowAnswers = 32;
constexpr size_t WindowAnswerSize = 16;
constexpr size_t QueryRemoveAnswerSize = 8 + MaxWindowAnswers * WindowAnswerSize;

enum TCommand : uint16_t {
  CmdGetStates = 0x0001,
  CmdReconfigurable = 0x0002,
  CmdGetConfig = 0x0003,
  CmdSetConfig = 0x0004,
  CmdSetConfigOnTheFly = 0x0005,

  // The driver module's wave side; the payloads are laid out in wave.h.
  CmdAttach = 0x0100,      // this connection is a process's driver: send it events
  CmdDeviceList = 0x0101,  // the wave devices the system lists
  CmdOpenHandle = 0x0102,  // a control handle on one of the card's devices
  CmdCloseHandle = 0x0103, // drops the handle and its notification registrations
  CmdWaveMessage = 0x0104, // one driver message on a handle

  // Another program's requests.
  CmdPairMessage = 0x0200, // a driver message on a stereo pair, without a handle
  CmdSetSignal = 0x0201,   // the signal level of an input or playback channel
  CmdRecordEvent = 0x0202, // a record or punch-in event on an input pair
  CmdRemoveCard = 0x0203,  // the device broadcast that asks to remove a card
  CmdDump = 0x0204,        // the whole card state as JSON text
};

// Events (never replied to).
enum TEvent : uint16_t {
  EvtNotify = 0x8001,            // daemon: post a message to a window of the process
  EvtQueryRemove = 0x8002,       // daemon: broadcast a card's query-remove
  EvtQueryRemoveAnswer = 0x8003, // process: what its windows answered
};

constexpr bool IsConfigCommand(uint16_t command) {
  return command >= 0x0001 && command <= 0x00FF;
}
constexpr bool IsEvent(uint16_t command) {
  return command >= 0x8000;
}

enum TStatus : uint16_t {
  StatusOk = 0,
  StatusUnknownCommand = 1,
  StatusBadSize = 2,
  StatusFailed = 3,        // the card could not do it (e.g. its state file could not be written)
  StatusNoSuchCard = 4,    // a card, pair or channel the machine does not have
  StatusBadValue = 5,      // a value out of its range
  StatusNoSuchDevice = 6,  // a device number beyond the device list
  StatusNotCardDevice = 7, // a device that is not one of the card's
  StatusNoSuchHandle = 8,  // a handle this connection has not opened
  StatusNotAttached = 9,   // a handle asked for before CmdAttach
  StatusNoRoom = 10,       // the connection has as many handles as it may have
  StatusBusy = 11,         // the daemon serves as many connections as it can
  StatusMore = 12,         // a piece of a reply; more pieces follow
};

// What a status means, for messages.
const char* StatusText(uint16_t status);

struct TCommandInfo {
  uint16_t Command;
  uint32_t RequestSize;
  uint32_t ReplySize; // with VariableReply the most one frame of it may be
  const char* Name;
  // The reply has any size up to ReplySize; a reply in pieces (CmdDump)
  // has it per piece.
  bool VariableReply = false;
  bool ReplyInPieces = false;
  bool ReplySizeFits(size_t size) const {
    return VariableReply ? size <= ReplySize : size == ReplySize;
  }
};

// The command's sizes, or nullptr for a number that is no command. An event's
// payload is its RequestSize.
const TCommandInfo* FindCommand(uint16_t command);
// The configuration command of that name ("getstates", ...), or nullptr.
const TCommandInfo* FindCommand(std::string_view name);

struct TFrame {
  uint16_t Command = 0;
  uint16_t Status = 0;
  std::vector<uint8_t> Payload;
};

// The bytes of one frame; the payload must not exceed MaxPayload.
std::vector<uint8_t> EncodeFrame(uint16_t command, uint16_t status,
                                 std::span<const uint8_t> payload);

// Cuts a byte stream into frames. Append what arrives, then take frames with
// Next until it answers NeedMore. Once it has answered Malformed it stays so.
class TFrameReader {
public:
  enum TResult { NeedMore, Complete, Malformed };

  // isRequest: frames from a client, whose Status must be 0.
  explicit TFrameReader(bool isRequest) : IsRequest(isRequest) {}

  void Append(std::span<const uint8_t> bytes);
  TResult Next(TFrame& frame);
  // Whether Next would answer something other than NeedMore.
  bool Ready() const;
  // Why the stream was refused.
  const std::string& Error() const { return ErrorText; }
  // Bytes received but not yet taken as frames.
  size_t Pending() const { return Buffer.size() - Start; }

private:
  bool IsRequest;
  std::vector<uint8_t> Buffer;
  size_t Start = 0;
  std::string ErrorText;
};

void PutUint16(uint8_t* at, uint16_t value);
uint16_t GetUint16(const uint8_t* at);
void PutUint32(uint8_t* at, uint32_t value);
uint32_t GetUint32(const uint8_t* at);
void PutInt32(uint8_t* at, int32_t value);
int32_t GetInt32(const uint8_t* at);
void PutInt64(uint8_t* at, int64_t value);
int64_t GetInt64(const uint8_t* at);

} // namespace CardProtocol
