// The simulated cards as the daemon serves them: the answers their driver
// gives and the configuration block they keep across restarts.
#pragma once

#include "sim/card/description.h"
#include "sim/card/protocol.h"

#include <string>

// Where the cards keep their configuration block: "<root>/card-config.bin",
// the 864 bytes as they are.
std::string CardStatePath();

class TCard {
public:
  // Takes the configuration kept at statePath when there is one, else the
  // description's. Throws std::runtime_error when the kept file is not a
  // configuration block.
  TCard(const TMachineDescription& machine, std::string statePath);

  // Answers one configuration command. A request the card cannot take gets a reply with a
  // status and no payload; LastError() then says why.
  CardProtocol::TFrame Answer(const CardProtocol::TFrame& request);
  const std::string& LastError() const { return ErrorText; }

  const TConfigBlock& Config() const { return Block; }

private:
  // Writes the block to the state file first, so that a block the card has
  // taken is never lost; throws std::runtime_error when it cannot.
  void Keep(const TConfigBlock& block);

  TMachineDescription Description;
  std::string StatePath;
  TConfigBlock Block;
  std::string ErrorText;
};
