#include <cstring>
#include <gtest/gtest.h>

#include "manager/settings/midimodel.h"
#include "platform/graphics/sysutils.h"

namespace {

bool Same(const TCardConfig& a, const TCardConfig& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each command of the page's lists edits its own slot of the port it was
// made for, bit by channel, and nothing else of the record.
TEST(MidiFilterModelTest, EachCommandEditsItsSlotOfItsPortOnly) {
  const struct {
    int Command; // position in the page's lists
    int Slot;
  } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 5}, {4, 3}, {5, 4}, {6, 6}};
  for (int port = 0; port < 4; ++port)
    for (const auto& c : cases) {
      TCardConfig card{};
      TMidiFilterModel model(card, port);
      model.SetFiltered(c.Command, 2, true);
      model.SetFiltered(c.Command, 15, true);
      TCardConfig expected{};
      expected.MidiPort[port].Commands[c.Slot] = 0x8004;
      EXPECT_TRUE(Same(card, expected)) << "port " << port << ", command " << c.Command;
      for (int command = 0; command < 7; ++command)
        for (int channel = 0; channel < 16; ++channel)
          EXPECT_EQ(model.Filtered(command, channel),
                    command == c.Command && (channel == 2 || channel == 15))
              << command << " " << channel;
    }
}

// Clearing a cell clears its bit alone; a row set cell by cell is all
// sixteen bits, and cleared so it is none.
TEST(MidiFilterModelTest, CellsSetAndClearTheirOwnBits) {
  TCardConfig card{};
  card.MidiPort[1].Commands[6] = 0xA55A;
  TMidiFilterModel model(card, 1);
  model.SetFiltered(6, 3, false);
  EXPECT_EQ(card.MidiPort[1].Commands[6], 0xA552);
  model.SetFiltered(6, 2, true);
  EXPECT_EQ(card.MidiPort[1].Commands[6], 0xA556);

  for (int channel = 0; channel < 16; ++channel)
    model.SetFiltered(6, channel, true);
  EXPECT_EQ(card.MidiPort[1].Commands[6], 0xFFFF);
  for (int channel = 0; channel < 16; ++channel)
    model.SetFiltered(6, channel, false);
  EXPECT_EQ(card.MidiPort[1].Commands[6], 0);
}

// A cell or a bit outside the matrix, as a control's stray Tag would name
// it, reads as off and writes nothing.
TEST(MidiFilterModelTest, CellsAndBitsOutsideReadOffAndWriteNothing) {
  TCardConfig card{};
  for (uint16_t& mask : card.MidiPort[0].Commands)
    mask = 0xFFFF;
  card.MidiPort[0].SysData = 0xFFFF;
  const TCardConfig kept = card;
  TMidiFilterModel model(card, 0);
  const struct { int Command, Channel; } cells[] = {{-1, 0}, {7, 0}, {0, -1}, {0, 16}, {100, 100}};
  for (const auto& c : cells) {
    EXPECT_FALSE(model.Filtered(c.Command, c.Channel)) << c.Command << " " << c.Channel;
    model.SetFiltered(c.Command, c.Channel, false);
  }
  for (int bit : {-1, 16, 31}) {
    EXPECT_FALSE(model.SystemFiltered(bit)) << bit;
    model.SetSystemFiltered(bit, false);
  }
  EXPECT_TRUE(Same(card, kept));
}

// The system message filters: a bit each, the others kept.
TEST(MidiFilterModelTest, SystemFiltersAreABitEach) {
  TCardConfig card{};
  card.MidiPort[2].SysData = 0x9130;
  TMidiFilterModel model(card, 2);
  model.SetSystemFiltered(7, true);  // time clock
  model.SetSystemFiltered(9, true);  // start
  model.SetSystemFiltered(4, false); // not a message the page offers
  EXPECT_EQ(card.MidiPort[2].SysData, 0x9120 | 0x0080 | 0x0200);
  EXPECT_TRUE(model.SystemFiltered(12));
  EXPECT_FALSE(model.SystemFiltered(3));
}

// The switches read any non-zero word as on and are written as -1 or 0;
// an input port's stream optimisation reads as off and is passed through.
TEST(MidiFilterModelTest, SwitchesAndTheInputPortsStream) {
  for (int port = 0; port < 4; ++port) {
    TCardConfig card{};
    card.MidiPort[port].OptStream = 0x33;
    card.MidiPort[port].FiltersOn = 5;
    TMidiFilterModel model(card, port);
    bool output = port < 2;
    EXPECT_EQ(model.IsOutput(), output);
    EXPECT_TRUE(model.FiltersOn());
    EXPECT_EQ(model.StreamOptimised(), output);

    model.SetFiltersOn(false);
    EXPECT_EQ(card.MidiPort[port].FiltersOn, 0);
    model.SetFiltersOn(true);
    EXPECT_EQ(card.MidiPort[port].FiltersOn, -1);

    model.SetStreamOptimised(true);
    EXPECT_EQ(card.MidiPort[port].OptStream, output ? -1 : 0x33);
    model.SetStreamOptimised(false);
    EXPECT_EQ(card.MidiPort[port].OptStream, output ? 0 : 0x33);
  }
}

TEST(MidiFilterModelTest, APortOutsideTheCardIsRefused) {
  TCardConfig card{};
  EXPECT_THROW(TMidiFilterModel(card, -1), ERangeError);
  EXPECT_THROW(TMidiFilterModel(card, 4), ERangeError);
}

} // namespace
