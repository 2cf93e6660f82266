/*
 * Turns the wave side's requests, replies and events into payloads of fixed size and back, and
 * builds the default device lists. Each Encode starts from a zero-filled buffer and writes its
 * fields at fixed offsets, so gaps and unused entries stay zero. The matching Decode takes exactly
 * that size and reads the same offsets, so the two must change together. Decode checks flags,
 * counts and a few ranges; whether a card or handle exists is mostly left to the receiver. After a
 * false result the target may be partly filled and must not be used.
 */
#include "sim/card/wavewire.h"

#include <algorithm>
#include <cstring>

using namespace CardProtocol;

namespace {

// Stands in the card and pair bytes of a device that is not the cards'. It cannot be mistaken for
// a card, as those are below 4.
constexpr uint8_t NotTheCards = 0xFF;

// The entry must be zeroed beforehand: bytes 6 and 7 are not written, and the name gets its
// terminator from the zeros after it.
void PutDevice(uint8_t* at, const TWaveDevice& device) {
  PutUint16(at, device.Mid);
  PutUint16(at + 2, device.Pid);
  at[4] = device.IsCards() ? uint8_t(device.Card) : NotTheCards;
  at[5] = device.IsCards() ? uint8_t(device.Pair) : NotTheCards;
  // A longer name is cut to leave at least one zero byte, without which GetDevice would refuse the
  // entry.
  std::memcpy(at + 8, device.Name.data(), std::min(device.Name.size(), DeviceNameSize - 1));
}

bool GetDevice(const uint8_t* at, TWaveDevice& device) {
  device.Mid = GetUint16(at);
  device.Pid = GetUint16(at + 2);
  // The card byte alone decides; the pair byte is not looked at when the mark is there.
  if (at[4] == NotTheCards) {
    device.Card = device.Pair = -1;
  } else {
    device.Card = at[4];
    device.Pair = at[5];
    if (device.Card >= 4 || device.Pair >= PairsPerCard)
      return false;
  }
  const char* name = reinterpret_cast<const char*>(at + 8);
  // The search stops at the end of the field, so a name without a terminator is never read into
  // the next entry. It shows as a length equal to the field's size and is refused.
  size_t length = strnlen(name, DeviceNameSize);
  if (length == DeviceNameSize)
    return false;
  device.Name.assign(name, length);
  return true;
}

} // namespace

// Channels are numbered from 1 and run on across the cards. With four channels a card, card 1,
// pair 1 gives last = 4 + 2 + 2 = 8, hence "7-8".
std::string CardDeviceName(bool input, int card, int pair) {
  int last = ChannelsPerCard * card + 2 * pair + 2;
  return std::string(input ? "Tarvo4-M Record " : "Tarvo4-M Playback ") + std::to_string(last - 1) +
         "-" + std::to_string(last);
}

TWaveDevice CardDevice(bool input, int card, int pair) {
  return TWaveDevice{CardMid, input ? CardInPid : CardOutPid, CardDeviceName(input, card, pair),
                     card, pair};
}

// The order is card by card, pair by pair, so a device's index is card * PairsPerCard + pair: with
// two pairs a card, index 3 is card 1, pair 1. No cards give an empty list.
std::vector<TWaveDevice> DefaultWaveDevices(bool input, int cards) {
  std::vector<TWaveDevice> devices;
  for (int card = 0; card < cards; ++card)
    for (int pair = 0; pair < PairsPerCard; ++pair)
      devices.push_back(CardDevice(input, card, pair));
  return devices;
}

std::vector<uint8_t> TDeviceList::Encode() const {
  std::vector<uint8_t> out(DeviceListSize);
  PutUint16(out.data(), uint16_t(Inputs.size()));
  PutUint16(out.data() + 2, uint16_t(Outputs.size()));
  for (size_t i = 0; i < Inputs.size() && i < MaxWaveDevices; ++i)
    PutDevice(out.data() + 4 + i * DeviceEntrySize, Inputs[i]);
  // The outputs start after room for MaxWaveDevices inputs, however many there are, so their place
  // does not depend on the input count.
  uint8_t* outputs = out.data() + 4 + MaxWaveDevices * DeviceEntrySize;
  for (size_t i = 0; i < Outputs.size() && i < MaxWaveDevices; ++i)
    PutDevice(outputs + i * DeviceEntrySize, Outputs[i]);
  return out;
}

bool TDeviceList::Decode(std::span<const uint8_t> payload, TDeviceList& list) {
  if (payload.size() != DeviceListSize)
    return false;
  size_t inputs = GetUint16(payload.data());
  size_t outputs = GetUint16(payload.data() + 2);
  // Checked before the counts size the lists and drive the offsets; within the limit, every entry
  // read lies inside the payload.
  if (inputs > MaxWaveDevices || outputs > MaxWaveDevices)
    return false;
  // Replaces whatever the list held before, so a list can be decoded into again.
  list.Inputs.assign(inputs, {});
  list.Outputs.assign(outputs, {});
  for (size_t i = 0; i < inputs; ++i)
    if (!GetDevice(payload.data() + 4 + i * DeviceEntrySize, list.Inputs[i]))
      return false;
  const uint8_t* at = payload.data() + 4 + MaxWaveDevices * DeviceEntrySize;
  for (size_t i = 0; i < outputs; ++i)
    if (!GetDevice(at + i * DeviceEntrySize, list.Outputs[i]))
      return false;
  return true;
}

std::vector<uint8_t> TOpenRequest::Encode() const {
  std::vector<uint8_t> out(OpenHandleSize);
  PutUint32(out.data(), Handle);
  PutUint32(out.data() + 4, Device);
  PutUint32(out.data() + 8, Input ? 1 : 0);
  PutUint32(out.data() + 12, Window);
  return out;
}

bool TOpenRequest::Decode(std::span<const uint8_t> payload, TOpenRequest& request) {
  // The size is tested first because the flag at offset 8 can be read only when the payload is
  // long enough. A flag other than 0 or 1 is refused rather than taken as true.
  if (payload.size() != OpenHandleSize || GetUint32(payload.data() + 8) > 1)
    return false;
  request.Handle = GetUint32(payload.data());
  request.Device = GetUint32(payload.data() + 4);
  request.Input = GetUint32(payload.data() + 8) == 1;
  request.Window = GetUint32(payload.data() + 12);
  return true;
}

// The record goes over as raw bytes after the three words; what they mean depends on the message.
std::vector<uint8_t> TWaveRequest::Encode() const {
  std::vector<uint8_t> out(WaveRequestSize);
  PutUint32(out.data(), Handle);
  PutUint32(out.data() + 4, Message);
  PutUint32(out.data() + 8, Param);
  std::memcpy(out.data() + 12, Record.data(), Record.size());
  return out;
}

// Just the size is checked. An unknown handle or message decodes well and is answered by the
// receiver.
bool TWaveRequest::Decode(std::span<const uint8_t> payload, TWaveRequest& request) {
  if (payload.size() != WaveRequestSize)
    return false;
  request.Handle = GetUint32(payload.data());
  request.Message = GetUint32(payload.data() + 4);
  request.Param = GetUint32(payload.data() + 8);
  std::memcpy(request.Record.data(), payload.data() + 12, request.Record.size());
  return true;
}

// Data is raw as well and its layout follows from the message asked: for a read of the peaks it
// holds two 32-bit levels.
std::vector<uint8_t> TWaveReply::Encode() const {
  std::vector<uint8_t> out(WaveReplySize);
  PutUint32(out.data(), Result);
  std::memcpy(out.data() + 4, Data.data(), Data.size());
  return out;
}

bool TWaveReply::Decode(std::span<const uint8_t> payload, TWaveReply& reply) {
  if (payload.size() != WaveReplySize)
    return false;
  reply.Result = GetUint32(payload.data());
  std::memcpy(reply.Data.data(), payload.data() + 4, reply.Data.size());
  return true;
}

// Card and pair must fit a byte: 256 would arrive as 0. Byte 3 stays zero so that the words start
// at offset 4.
std::vector<uint8_t> TPairRequest::Encode() const {
  std::vector<uint8_t> out(PairRequestSize);
  out[0] = uint8_t(Card);
  out[1] = uint8_t(Pair);
  out[2] = Input ? 1 : 0;
  PutUint32(out.data() + 4, Message);
  PutUint32(out.data() + 8, Value);
  return out;
}

bool TPairRequest::Decode(std::span<const uint8_t> payload, TPairRequest& request) {
  if (payload.size() != PairRequestSize || payload[2] > 1)
    return false;
  // Arrives as 0 to 255, never negative, so the receiver has just the upper bound left to check.
  request.Card = payload[0];
  request.Pair = payload[1];
  request.Input = payload[2] == 1;
  request.Message = GetUint32(payload.data() + 4);
  request.Value = GetUint32(payload.data() + 8);
  return true;
}

std::vector<uint8_t> TSignalRequest::Encode() const {
  std::vector<uint8_t> out(SignalRequestSize);
  out[0] = uint8_t(Card);
  out[1] = uint8_t(Channel);
  out[2] = Playback ? 1 : 0;
  // Written signed, so a level of -1 arrives as -1 and can be refused for its value.
  PutInt32(out.data() + 4, Level);
  return out;
}

bool TSignalRequest::Decode(std::span<const uint8_t> payload, TSignalRequest& request) {
  if (payload.size() != SignalRequestSize || payload[2] > 1)
    return false;
  request.Card = payload[0];
  request.Channel = payload[1];
  request.Playback = payload[2] == 1;
  request.Level = GetInt32(payload.data() + 4);
  return true;
}

std::vector<uint8_t> TRecordEvent::Encode() const {
  std::vector<uint8_t> out(RecordEventSize);
  out[0] = uint8_t(Card);
  out[1] = uint8_t(Pair);
  PutUint32(out.data() + 4, Bits);
  return out;
}

// Bits are passed on unchecked, and zero is valid: it is an event with no record state set.
bool TRecordEvent::Decode(std::span<const uint8_t> payload, TRecordEvent& event) {
  if (payload.size() != RecordEventSize)
    return false;
  event.Card = payload[0];
  event.Pair = payload[1];
  event.Bits = GetUint32(payload.data() + 4);
  return true;
}

std::vector<uint8_t> TRemovalReply::Encode() const {
  std::vector<uint8_t> out(RemovalReplySize);
  // Answers beyond the limit are dropped, and the count written is the capped one, so it matches
  // the entries and Decode accepts it.
  size_t count = std::min(Answers.size(), MaxRemovalAnswers);
  PutUint32(out.data(), uint32_t(count));
  for (size_t i = 0; i < count; ++i) {
    // Entries follow an 8-byte head. In each, bytes 12 to 15 stay zero and the 64-bit answer
    // starts at 16.
    uint8_t* at = out.data() + 8 + i * RemovalAnswerSize;
    PutUint32(at, Answers[i].Pid);
    PutUint32(at + 4, Answers[i].Window);
    PutUint32(at + 8, Answers[i].Kind);
    PutInt64(at + 16, Answers[i].Answer);
  }
  return out;
}

bool TRemovalReply::Decode(std::span<const uint8_t> payload, TRemovalReply& reply) {
  if (payload.size() != RemovalReplySize)
    return false;
  size_t count = GetUint32(payload.data());
  // The count comes from the sender, so it is bounded before it sets the size of the list and the
  // reach of the loop.
  if (count > MaxRemovalAnswers)
    return false;
  reply.Answers.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* at = payload.data() + 8 + i * RemovalAnswerSize;
    uint32_t kind = GetUint32(at + 8);
    // Tested as a plain number before the cast, so no value above the last kind accepted gets into
    // the enumeration.
    if (kind > TRemovalAnswer::Silent)
      return false;
    reply.Answers[i] = {GetUint32(at), GetUint32(at + 4), TRemovalAnswer::TKind(kind),
                        GetInt64(at + 16)};
  }
  return true;
}

// Window and message take 16 bits each, half of what a window gets in an open request.
std::vector<uint8_t> TNotifyEvent::Encode() const {
  std::vector<uint8_t> out(NotifyEventSize);
  PutUint16(out.data(), Window);
  PutUint16(out.data() + 2, Message);
  PutUint32(out.data() + 4, WParam);
  PutUint32(out.data() + 8, LParam);
  out[12] = Change ? 1 : 0;
  return out;
}

bool TNotifyEvent::Decode(std::span<const uint8_t> payload, TNotifyEvent& event) {
  if (payload.size() != NotifyEventSize || payload[12] > 1)
    return false;
  event.Window = GetUint16(payload.data());
  event.Message = GetUint16(payload.data() + 2);
  event.WParam = GetUint32(payload.data() + 4);
  event.LParam = GetUint32(payload.data() + 8);
  event.Change = payload[12] == 1;
  return true;
}

std::vector<uint8_t> TQueryRemoveEvent::Encode() const {
  std::vector<uint8_t> out(QueryRemoveSize);
  PutUint32(out.data(), Id);
  PutUint32(out.data() + 4, DevNode);
  return out;
}

bool TQueryRemoveEvent::Decode(std::span<const uint8_t> payload, TQueryRemoveEvent& event) {
  if (payload.size() != QueryRemoveSize)
    return false;
  event.Id = GetUint32(payload.data());
  event.DevNode = GetUint32(payload.data() + 4);
  return true;
}

// As in the removal reply, surplus windows are dropped and the capped count is written. Each entry
// has the window at 0, four zero bytes, then the 64-bit answer at 8.
std::vector<uint8_t> TQueryRemoveAnswer::Encode() const {
  std::vector<uint8_t> out(QueryRemoveAnswerSize);
  size_t count = std::min(Windows.size(), MaxWindowAnswers);
  PutUint32(out.data(), Id);
  PutUint32(out.data() + 4, uint32_t(count));
  for (size_t i = 0; i < count; ++i) {
    uint8_t* at = out.data() + 8 + i * WindowAnswerSize;
    PutUint32(at, Windows[i].Window);
    PutInt64(at + 8, Windows[i].Answer);
  }
  return out;
}

bool TQueryRemoveAnswer::Decode(std::span<const uint8_t> payload, TQueryRemoveAnswer& answer) {
  if (payload.size() != QueryRemoveAnswerSize)
    return false;
  answer.Id = GetUint32(payload.data());
  size_t count = GetUint32(payload.data() + 4);
  // Keeps the loop inside the payload, whose size is fixed whatever the count says; entries past
  // the count are ignored.
  if (count > MaxWindowAnswers)
    return false;
  answer.Windows.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* at = payload.data() + 8 + i * WindowAnswerSize;
    answer.Windows[i] = {GetUint32(at), GetInt64(at + 8)};
  }
  return true;
}
