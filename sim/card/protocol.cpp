/*
 * Builds and parses the socket's frames, and looks up the payload sizes that belong to a command.
 * Received bytes go through TFrameReader: Append buffers them, and Next copies out one whole frame
 * per call and moves Start past it, leaving the taken bytes in Buffer until the next Append. The
 * Put and Get functions handle numbers byte by byte, so neither the host's byte order nor the
 * alignment of the pointer matters.
 */
#include "sim/card/protocol.h"

#include <cstring>

namespace CardProtocol {
namespace {

constexpr TCommandInfo Commands[] = {
    {CmdGetStates, 0, StatesSize, "getstates"},
    {CmdReconfigurable, 0, 4, "reconfigurable"},
    {CmdGetConfig, 0, ConfigSize, "getconfig"},
    {CmdSetConfig, ConfigSize, 0, "setconfig"},
    {CmdSetConfigOnTheFly, OnTheFlySize, 0, "setconfig_onthefly"},
    {CmdAttach, 0, 0, "attach"},
    {CmdDeviceList, 0, DeviceListSize, "device list"},
    {CmdOpenHandle, OpenHandleSize, 0, "open"},
    {CmdCloseHandle, HandleSize, 0, "close"},
    {CmdWaveMessage, WaveRequestSize, WaveReplySize, "wave message"},
    {CmdPairMessage, PairRequestSize, WaveReplySize, "pair message"},
    {CmdSetSignal, SignalRequestSize, 0, "signal"},
    {CmdRecordEvent, RecordEventSize, 0, "record event"},
    {CmdRemoveCard, RemoveRequestSize, RemovalReplySize, "remove"},
    {CmdDump, 0, MaxPayload, "dump", true, true},
    {EvtNotify, NotifyEventSize, 0, "notification"},
    {EvtQueryRemove, QueryRemoveSize, 0, "query-remove"},
    {EvtQueryRemoveAnswer, QueryRemoveAnswerSize, 0, "query-remove answer"},
};

} // namespace

const char* StatusText(uint16_t status) {
  switch (status) {
  case StatusOk:
    return "done";
  case StatusUnknownCommand:
    return "unknown command";
  case StatusBadSize:
    return "wrong payload size";
  case StatusFailed:
    return "the card could not do it";
  case StatusNoSuchCard:
    return "no such card, pair or channel";
  case StatusBadValue:
    return "value out of range";
  case StatusNoSuchDevice:
    return "no such device";
  case StatusNotCardDevice:
    return "not one of the card's devices";
  case StatusNoSuchHandle:
    return "no such handle";
  case StatusNotAttached:
    return "the connection has not attached";
  case StatusNoRoom:
    return "no room for more handles on the connection";
  case StatusBusy:
    return "the card daemon serves as many connections as it can";
  case StatusMore:
    return "more follows";
  }
  // The status is a plain 16-bit number, so a value without a case still gets a text here.
  return "unknown status";
}

const TCommandInfo* FindCommand(uint16_t command) {
  for (const TCommandInfo& info : Commands)
    if (info.Command == command)
      return &info;
  return nullptr;
}

// Matches configuration commands only: "dump" is in the table, yet asking for it by name gives
// nullptr.
const TCommandInfo* FindCommand(std::string_view name) {
  for (const TCommandInfo& info : Commands)
    if (IsConfigCommand(info.Command) && name == info.Name)
      return &info;
  return nullptr;
}

void PutUint16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

uint16_t GetUint16(const uint8_t* at) {
  return uint16_t(at[0] | at[1] << 8);
}

void PutUint32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
  at[2] = uint8_t(v >> 16);
  at[3] = uint8_t(v >> 24);
}

uint32_t GetUint32(const uint8_t* at) {
  // Each byte is widened before its shift; as a promoted int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutInt64(uint8_t* at, int64_t value) {
  PutUint32(at, uint32_t(uint64_t(value)));
  PutUint32(at + 4, uint32_t(uint64_t(value) >> 32));
}

int64_t GetInt64(const uint8_t* at) {
  return int64_t(uint64_t(GetUint32(at)) | uint64_t(GetUint32(at + 4)) << 32);
}

void PutInt32(uint8_t* at, int32_t value) {
  PutUint32(at, uint32_t(value));
}

int32_t GetInt32(const uint8_t* at) {
  return int32_t(GetUint32(at));
}

std::vector<uint8_t> EncodeFrame(uint16_t command, uint16_t status,
                                 std::span<const uint8_t> payload) {
  std::vector<uint8_t> out(HeaderSize + payload.size());
  PutUint32(out.data(), uint32_t(payload.size()));
  out[4] = uint8_t(command);
  out[5] = uint8_t(command >> 8);
  out[6] = uint8_t(status);
  out[7] = uint8_t(status >> 8);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!payload.empty())
    std::memcpy(out.data() + HeaderSize, payload.data(), payload.size());
  return out;
}

void TFrameReader::Append(std::span<const uint8_t> bytes) {
  if (!ErrorText.empty())
    return;
  // Drop what was taken before the buffer grows again.
  if (Start > 0) {
    // Moves the unread tail to the front once per Append, so taking several frames from one chunk
    // shifts nothing.
    Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Start));
    Start = 0;
  }
  Buffer.insert(Buffer.end(), bytes.begin(), bytes.end());
}

// Repeats the checks of Next without consuming anything, so the two must change together. A bad
// header counts as ready, since Next then has an error to report.
bool TFrameReader::Ready() const {
  if (!ErrorText.empty())
    return true;
  if (Pending() < HeaderSize)
    return false;
  const uint8_t* header = Buffer.data() + Start;
  uint32_t length = GetUint32(header);
  if (length > MaxPayload || (IsRequest && GetUint16(header + 6) != 0))
    return true;
  return Pending() >= HeaderSize + length;
}

TFrameReader::TResult TFrameReader::Next(TFrame& frame) {
  if (!ErrorText.empty())
    return Malformed;
  if (Pending() < HeaderSize)
    return NeedMore;
  const uint8_t* header = Buffer.data() + Start;
  uint32_t length = GetUint32(header);
  uint16_t status = GetUint16(header + 6);
  // Judged from the header alone, before waiting for the payload: a Length of 65537 is refused
  // once 8 bytes are in.
  if (length > MaxPayload) {
    ErrorText = "frame of " + std::to_string(length) + " bytes (at most " +
                std::to_string(MaxPayload) + ")";
    return Malformed;
  }
  if (IsRequest && status != 0) {
    ErrorText = "request with status " + std::to_string(status);
    return Malformed;
  }
  // A Length of 20 needs 28 pending bytes; at 27 nothing is consumed, and the next call reads the
  // same header again.
  if (Pending() < HeaderSize + length)
    return NeedMore;
  frame.Command = GetUint16(header + 4);
  frame.Status = status;
  // Copied out because header points into Buffer, which a later Append may shift or reallocate.
  frame.Payload.assign(header + HeaderSize, header + HeaderSize + length);
  Start += HeaderSize + length;
  return Complete;
}

} // namespace CardProtocol
