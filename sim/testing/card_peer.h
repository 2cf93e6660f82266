// The card as another program reaches it, for the benchmarks and the tests
// of the manager's windows: a connection
// of its own to the card daemon that sets and reads the words of an output
// pair and records on an input pair. Apart from the manager's headers, whose names it would clash
// with.
#pragma once

#include <cstdint>
#include <memory>

class TCardClient;

class TCardPeer {
public:
  // Connects to the daemon of the machine TARVOX_ROOT names; throws when
  // none answers.
  TCardPeer();
  ~TCardPeer();
  TCardPeer(const TCardPeer&) = delete;
  TCardPeer& operator=(const TCardPeer&) = delete;

  // A driver message on output pair slot (2 × card + pair), as the card's
  // own programs send it; the 32-bit word it answers.
  uint32_t OutputMessage(int slot, uint32_t message, uint32_t value);
  // A record event on input pair slot (2 × card + pair), with its state
  // bits, as the card's recording makes it.
  void RecordEvent(int slot, uint32_t bits);

private:
  std::unique_ptr<TCardClient> Client;
};
