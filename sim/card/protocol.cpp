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
};

void PutUint32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
  at[2] = uint8_t(v >> 16);
  at[3] = uint8_t(v >> 24);
}

uint32_t GetUint32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint16_t GetUint16(const uint8_t* at) {
  return uint16_t(at[0] | at[1] << 8);
}

} // namespace

const TCommandInfo* FindCommand(uint16_t command) {
  for (const TCommandInfo& info : Commands)
    if (info.Command == command)
      return &info;
  return nullptr;
}

const TCommandInfo* FindCommand(std::string_view name) {
  for (const TCommandInfo& info : Commands)
    if (name == info.Name)
      return &info;
  return nullptr;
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
  if (!payload.empty())
    std::memcpy(out.data() + HeaderSize, payload.data(), payload.size());
  return out;
}

void TFrameReader::Append(std::span<const uint8_t> bytes) {
  if (!ErrorText.empty())
    return;
  // Drop what was taken before the buffer grows again.
  if (Start > 0) {
    Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Start));
    Start = 0;
  }
  Buffer.insert(Buffer.end(), bytes.begin(), bytes.end());
}

TFrameReader::TResult TFrameReader::Next(TFrame& frame) {
  if (!ErrorText.empty())
    return Malformed;
  if (Pending() < HeaderSize)
    return NeedMore;
  const uint8_t* header = Buffer.data() + Start;
  uint32_t length = GetUint32(header);
  uint16_t status = GetUint16(header + 6);
  if (length > MaxPayload) {
    ErrorText = "frame of " + std::to_string(length) + " bytes (at most " +
                std::to_string(MaxPayload) + ")";
    return Malformed;
  }
  if (IsRequest && status != 0) {
    ErrorText = "request with status " + std::to_string(status);
    return Malformed;
  }
  if (Pending() < HeaderSize + length)
    return NeedMore;
  frame.Command = GetUint16(header + 4);
  frame.Status = status;
  frame.Payload.assign(header + HeaderSize, header + HeaderSize + length);
  Start += HeaderSize + length;
  return Complete;
}

} // namespace CardProtocol
