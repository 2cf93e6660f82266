// The filters of one MIDI port of a card's record, as the settings dialog's
// "Midi" page edits them: the 7 x 16 matrix of command filters that its
// three views show (commands in the order of the page's lists, channels 1
// to 16), the system message filters, the filters' switch and the stream
// optimisation. The model reads and writes the record's words at once; it
// keeps nothing of its own.
#pragma once

#include <array>

#include "manager/settings/cfgrecord.h"

// The slot of TMidiPortFilter::Commands for each position of the page's
// command lists and rows: note on first, as musicians look for it.
constexpr std::array<int, 7> CommandSlot = {1, 0, 2, 5, 3, 4, 6};

class TMidiFilterModel {
public:
  static constexpr int Ports = 4;
  static constexpr int Commands = int(CommandSlot.size());
  static constexpr int Channels = 16;

  // Port 0 to 3 of the record (Out 1, Out 2, In 1, In 2); the record must
  // outlive the model. Any other port raises ERangeError.
  TMidiFilterModel(TCardConfig& card, int port);

  static constexpr bool IsCommand(int command) { return command >= 0 && command < Commands; }

  // Only the output ports optimise their stream: an input port reads as
  // off, and its word goes back to the driver as it came.
  bool IsOutput() const { return FPortIndex < 2; }
  bool StreamOptimised() const;
  void SetStreamOptimised(bool on);

  bool FiltersOn() const;
  void SetFiltersOn(bool on);

  // A cell of the matrix: the command at its position in the page's lists,
  // the channel 0 to 15. A cell outside the matrix reads as off and is not
  // written.
  bool Filtered(int command, int channel) const;
  void SetFiltered(int command, int channel, bool on);

  // A bit (0 to 15) of the system message filters; any other reads as off
  // and is not written.
  bool SystemFiltered(int bit) const;
  void SetSystemFiltered(int bit, bool on);

private:
  TMidiPortFilter& FPort;
  int FPortIndex;
};
