// The card daemon's side of the socket: the frame reader cutting a byte
// stream that arrives in pieces of any size, the decoders of every payload,
// and the wave side answering the requests two peers send. Whatever comes,
// a reply fits its command, a decoded payload encodes to one that decodes
// the same, and the dump (where the stream asks for one) is valid JSON.
#include "sim/card/description.h"
#include "sim/card/protocol.h"
#include "sim/card/waveside.h"
#include "sim/card/wavewire.h"
#include "sim/testing/json_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace CardProtocol;

namespace {

template <class T> void RoundTrip(std::span<const uint8_t> payload) {
  T first;
  if (!T::Decode(payload, first))
    return;
  std::vector<uint8_t> bytes = first.Encode();
  T second;
  if (!T::Decode(bytes, second) || second.Encode() != bytes)
    std::abort();
}

void DecodeEvery(std::span<const uint8_t> payload) {
  RoundTrip<TDeviceList>(payload);
  RoundTrip<TOpenRequest>(payload);
  RoundTrip<TWaveRequest>(payload);
  RoundTrip<TWaveReply>(payload);
  RoundTrip<TPairRequest>(payload);
  RoundTrip<TSignalRequest>(payload);
  RoundTrip<TRecordEvent>(payload);
  RoundTrip<TRemovalReply>(payload);
  RoundTrip<TNotifyEvent>(payload);
  RoundTrip<TQueryRemoveEvent>(payload);
  RoundTrip<TQueryRemoveAnswer>(payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  // The first byte sets the size of the pieces the stream arrives in.
  size_t piece = 1 + data[0] % 64;
  std::span<const uint8_t> stream(data + 1, size - 1);

  size_t events = 0;
  TWaveSide side(TMachineDescription(),
                 [&](uint64_t, uint16_t, const std::vector<uint8_t>&) { ++events; });
  side.Connect(1, 101);
  side.Connect(2, 202);

  TFrameReader requests(true);
  TFrameReader replies(false);
  size_t count = 0;
  for (size_t at = 0; at < stream.size(); at += piece) {
    std::span<const uint8_t> bytes = stream.subspan(at, std::min(piece, stream.size() - at));
    requests.Append(bytes);
    replies.Append(bytes);
    TFrame frame;
    while (replies.Next(frame) == TFrameReader::Complete)
      DecodeEvery(frame.Payload);
    TFrameReader::TResult result;
    while ((result = requests.Next(frame)) == TFrameReader::Complete) {
      uint64_t peer = 1 + count++ % 2;
      if (frame.Command == CmdDump) {
        // The daemon answers it from the wave side's text, which must be
        // valid JSON whatever the state.
        if (!JsonProblem(*side.Dump()).empty())
          std::abort();
        continue;
      }
      if (frame.Command == CmdRemoveCard) {
        // The daemon broadcasts it; here it stands for a peer that goes.
        side.Disconnect(peer);
        side.Connect(peer, uint32_t(100 + peer));
        continue;
      }
      TFrame reply = side.Answer(peer, frame);
      const TCommandInfo* info = FindCommand(frame.Command);
      if (reply.Command != frame.Command ||
          (reply.Status == StatusOk &&
           (info == nullptr || !info->ReplySizeFits(reply.Payload.size()))) ||
          (reply.Status != StatusOk && !reply.Payload.empty()))
        std::abort();
      DecodeEvery(frame.Payload);
    }
    if (result == TFrameReader::Malformed && requests.Error().empty())
      std::abort();
  }
  return 0;
}
