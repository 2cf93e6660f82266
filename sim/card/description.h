// The description of a simulated machine: how many cards it has, what their
// driver reports and how they are configured. The format is documented at the
// top of description.cpp and in sim/README.md.
#pragma once

#include "sim/card/protocol.h"
#include "sim/card/wavewire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A description that cannot be read or taken; the message is
// "<file>:<line>: <what>" (or "<file>: <what>" when no line is to blame).
class EDescriptionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using TConfigBlock = std::array<uint8_t, CardProtocol::ConfigSize>;

constexpr int MaxCards = 4;
constexpr int32_t MaxLevel = 32767;

// What one card starts with besides its configuration.
struct TCardSettings {
  // The device node by which the system names the card in device broadcasts.
  int32_t DevNode = 0;
  // The signal level (0 to MaxLevel) at each input channel, and of the
  // playback on each output channel.
  std::array<int32_t, 4> Signal{16384, 16384, 16384, 16384};
  std::array<int32_t, 4> Playback{16384, 16384, 16384, 16384};
};

// What makes the cards' sound: the signal model, or a JACK client per card.
enum class TCardEngine { Model, Jack };

struct TMachineDescription {
  TCardEngine Engine = TCardEngine::Model;
  // The JACK server the cards' clients join; empty for the default server.
  std::string JackServer;
  // Number of cards, 0 to MaxCards.
  int Cards = 2;
  // The five words "getstates" answers: the driver, then cards 1 to 4. A
  // description without them answers 1 for the driver and for each card,
  // then 0.
  std::array<int32_t, 5> States{1, 1, 1, 0, 0};
  // The word "reconfigurable" answers.
  uint32_t Reconfigurable = 1;
  // The configuration block the cards start with when they have kept none.
  TConfigBlock Config = DefaultConfigBlock();
  // Device nodes 0x1001, 0x1002, ... for cards 1, 2, ...
  std::array<TCardSettings, MaxCards> CardSettings = DefaultCardSettings();
  // The wave devices the system lists, in order; without a list, every pair
  // of the cards in turn.
  std::optional<std::vector<TWaveDevice>> InDevices;
  std::optional<std::vector<TWaveDevice>> OutDevices;

  std::vector<TWaveDevice> Devices(bool input) const;

  // Card 1 master, card 2 its slave, cards 3 and 4 autonomous; automatic
  // DirectSound latency, no restrictions; stream optimisation on the MIDI
  // outputs, Active Sensing filtered on the MIDI inputs.
  static TConfigBlock DefaultConfigBlock();
  static std::array<TCardSettings, MaxCards> DefaultCardSettings();
};

// Reads a description file; relative paths in it are taken from the file's
// folder. Throws EDescriptionError.
TMachineDescription LoadMachineDescription(const std::string& path);
// Parses a description; fileName names it in messages, baseDir is where its
// relative paths start.
TMachineDescription ParseMachineDescription(std::string_view text, const std::string& fileName,
                                            const std::string& baseDir);
