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
// protocol.cpp). The daemon answers a frame it understands but cannot take (an
// unknown command, a wrong payload size) with a reply that carries only a
// Status; it drops a connection whose header makes no sense (a Length above
// MaxPayload, a non-zero Status in a request), because the frame boundary is
// then lost.
//
// Command numbers are grouped so that the protocol can grow: 0x0001-0x00FF the
// configuration commands, 0x0100-0x7FFF for messages about one wave device
// (their payload will begin with the card and device), 0x8000 and up for
// frames the daemon sends on its own (notifications).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CardProtocol {

constexpr size_t HeaderSize = 8;
constexpr uint32_t MaxPayload = 4096;

// Sizes of the records the configuration commands carry.
constexpr size_t StatesSize = 20;      // five signed 32-bit status words
constexpr size_t ConfigSize = 864;     // four card records of 216 bytes
constexpr size_t CardConfigSize = 216; // one card's record
constexpr size_t OnTheFlySize = 144;   // a card record from word 18 on

enum TCommand : uint16_t {
  CmdGetStates = 0x0001,
  CmdReconfigurable = 0x0002,
  CmdGetConfig = 0x0003,
  CmdSetConfig = 0x0004,
  CmdSetConfigOnTheFly = 0x0005,
};

enum TStatus : uint16_t {
  StatusOk = 0,
  StatusUnknownCommand = 1,
  StatusBadSize = 2,
  StatusFailed = 3, // the card could not do it (e.g. its state file could not be written)
};

struct TCommandInfo {
  uint16_t Command;
  uint32_t RequestSize;
  uint32_t ReplySize;
  const char* Name;
};

// The command's sizes, or nullptr for a number that is no command.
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

void PutInt32(uint8_t* at, int32_t value);
int32_t GetInt32(const uint8_t* at);

} // namespace CardProtocol
