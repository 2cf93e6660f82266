// What makes the cards' sound besides the signal model: an engine that
// applies the words the daemon keeps to real signals and reports what it
// measures. The daemon's thread is its only caller; the engine hands the
// words on to its own threads as it needs.
#pragma once

#include "sim/card/description.h"
#include "sim/card/keptwords.h"
#include "sim/card/words.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class TSoundEngine {
public:
  virtual ~TSoundEngine() = default;

  // A card's words: they apply from now on.
  virtual void SetWords(int card, const TCardWords& words) = 0;
  // The configuration block: its MIDI filters apply from now on.
  virtual void SetConfig(const TConfigBlock& block) = 0;
  // The highest level of each side of a pair since the last read, 0 to
  // MaxLevel; the read starts the next span.
  virtual TLevels TakePeaks(int card, bool input, int pair) = 0;
  // Whether an input pair records, as the engine sees it.
  virtual bool Recording(int card, int pair) = 0;
  // Whether the cards are on their sound server now.
  virtual bool OnServer() const = 0;
  // What the engine has to say for the card's log since the last call.
  virtual std::vector<std::string> TakeMessages() = 0;
  // Leaves the sound server, waiting for it at most the timeout; false when
  // the server did not let the cards go in time. The engine's own thread is
  // then left behind, and the process must end without waiting for it
  // (_exit).
  virtual bool Close(std::chrono::milliseconds timeout) = 0;
};

// A JACK client per card of the machine on its JACK server, with the words
// of the cards and the filters of the block in force. Throws
// std::runtime_error when the clients cannot join the server. A server that
// goes away later is waited for: the cards join it again when it is back.
std::unique_ptr<TSoundEngine> OpenJackEngine(const TMachineDescription& machine,
                                             const TConfigBlock& config, const TAllWords& words);
