/*
 * Sends driver messages and record events over one client connection, splitting the slot: 5 is
 * card 2, pair 1.
 */
#include "sim/testing/card_peer.h"

#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/card/wavewire.h"

TCardPeer::TCardPeer() : Client(std::make_unique<TCardClient>()) {}

// Defined here because unique_ptr needs the complete TCardClient to delete it.
TCardPeer::~TCardPeer() = default;

uint32_t TCardPeer::OutputMessage(int slot, uint32_t message, uint32_t value) {
  std::vector<uint8_t> reply =
      Client->Call(CardProtocol::CmdPairMessage,
                   TPairRequest{slot / 2, slot % 2, false, message, value}.Encode());
  TWaveReply decoded;
  // A reply that does not decode gives 0, just as a word of 0 does.
  if (!TWaveReply::Decode(reply, decoded))
    return 0;
  return CardProtocol::GetUint32(decoded.Data.data());
}

void TCardPeer::RecordEvent(int slot, uint32_t bits) {
  Client->Call(CardProtocol::CmdRecordEvent, TRecordEvent{slot / 2, slot % 2, bits}.Encode());
}
