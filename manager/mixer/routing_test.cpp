// The output mixer's routing without a window or a card: what it asks of
// the driver for each change, and the state it keeps per output pair.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "manager/mixer/routing.h"
#include "platform/winmm/drvmsgs.h"

namespace {

// Notes each request as a line: the request, the pair slot, its argument.
class TNotingDriver : public TRouteDriver {
public:
  void SendMonitor(int slot, uint32_t word) override { Note("send", slot, Hex(word)); }
  void OpenInputs(int slot, int source) override { Note("open", slot, std::to_string(source)); }
  void CloseInputs(int slot) override { Note("close", slot); }
  void RegisterRecordNote(int slot) override { Note("note on", slot); }
  void RemoveRecordNote(int slot) override { Note("note off", slot); }
  void SwitchPairMeters(int slot, bool input, bool on) override {
    Note(on ? "meter on" : "meter off", slot, input ? "in" : "out");
  }

  std::vector<std::string> Take() { return std::exchange(FCalls, {}); }

private:
  static std::string Hex(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
  }
  void Note(const std::string& what, int slot, const std::string& arg = "") {
    FCalls.push_back(what + " " + std::to_string(slot) + (arg.empty() ? "" : " " + arg));
  }
  std::vector<std::string> FCalls;
};

using TCalls = std::vector<std::string>;

class RoutingTest : public ::testing::Test {
protected:
  TNotingDriver Driver;
  TRouting Routing{Driver, 4};

  // The user presses the source button of input pair source (-1: releases
  // it) of pair slot.
  void Select(int slot, int source) {
    Routing.BeginChange(slot, true);
    Routing.Apply(slot, Routing.RouteWord(slot, source), true);
  }
  // The user presses (or releases) the OnRec or OnPunch button.
  void Arm(int slot, bool onRec, bool down, int source) {
    Routing.BeginChange(slot, true);
    Routing.Arm(slot, onRec, down);
    Routing.Apply(slot, Routing.RouteWord(slot, source), true);
  }
};

TEST_F(RoutingTest, ASourceOpensItsInputsAndMetersThemWhileItPlaysAlways) {
  Select(1, 0);
  EXPECT_EQ(Driver.Take(), (TCalls{"send 1 00000000", "note off 1", "meter off 1 out", "open 1 0",
                                   "meter on 1 in"}));
  EXPECT_EQ(Routing.Monitor(1), 0x00000000u);
  EXPECT_TRUE(Routing.MetersInput(1));
  EXPECT_EQ(Routing.State(1), TRouteState::Always);

  // Another source of the same pair: the first one's inputs close.
  Select(1, 1);
  EXPECT_EQ(Driver.Take(), (TCalls{"send 1 00010000", "note off 1", "meter off 1 in", "close 1",
                                   "open 1 1", "meter on 1 in"}));
  // Released: the pair plays and meters its output again.
  Select(1, -1);
  EXPECT_EQ(Driver.Take(), (TCalls{"send 1 FFFF0000", "note off 1", "meter off 1 in", "close 1",
                                   "meter on 1 out"}));
  EXPECT_EQ(Routing.Monitor(1), 0xFFFF0000u);
  EXPECT_FALSE(Routing.MetersInput(1));
}

TEST_F(RoutingTest, TheSameWordAgainIsSentButChangesNothingElse) {
  Select(0, 1);
  Driver.Take();
  Select(0, 1);
  EXPECT_EQ(Driver.Take(), (TCalls{"send 0 00010000"}));
}

TEST_F(RoutingTest, ArmedWithoutASourceSendsTheFlagOnly) {
  Arm(2, true, true, -1);
  EXPECT_EQ(Driver.Take(),
            (TCalls{"send 2 FFFF0001", "note off 2", "meter off 2 out", "meter on 2 out"}));
  EXPECT_EQ(Routing.State(2), TRouteState::OnRec);
}

TEST_F(RoutingTest, OnRecAndOnPunchReleaseEachOther) {
  Arm(0, false, true, 0);
  EXPECT_TRUE(Routing.Mode(0).OnPunch);
  EXPECT_EQ(Routing.Monitor(0), 0x00000100u);
  Arm(0, true, true, 0);
  EXPECT_TRUE(Routing.Mode(0).OnRec);
  EXPECT_FALSE(Routing.Mode(0).OnPunch);
  EXPECT_EQ(Routing.Monitor(0), 0x00000001u);
  Arm(0, true, false, 0);
  EXPECT_EQ(Routing.State(0), TRouteState::Always);
  EXPECT_EQ(Routing.Monitor(0), 0x00000000u);
}

// An armed pair goes live while its input records (or punches in) and
// waits again after: only the word in effect and the meters follow; the
// driver switches the routing itself and hears nothing.
TEST_F(RoutingTest, ArmedRoutingGoesLiveWithTheRecordEvents) {
  struct TCase {
    bool OnRec;
    WPARAM Bit;
    uint32_t Armed, Live;
  };
  for (const TCase& c : {TCase{true, RECORD_RECORDING, 0x00010001u, 0x00010000u},
                         TCase{false, RECORD_PUNCHING, 0x00010100u, 0x00010000u}}) {
    SCOPED_TRACE(c.OnRec ? "OnRec" : "OnPunch");
    TNotingDriver driver;
    TRouting routing(driver, 2);
    routing.Arm(1, c.OnRec, true);
    routing.Apply(1, routing.RouteWord(1, 1), true);
    EXPECT_EQ(driver.Take().back(), "note on 1");
    EXPECT_EQ(routing.Monitor(1), c.Armed);

    EXPECT_TRUE(routing.RecordEvent(1, c.Bit | 0x08));
    EXPECT_EQ(driver.Take(), (TCalls{"meter off 1 out", "meter on 1 in"}));
    EXPECT_EQ(routing.Monitor(1), c.Live);
    EXPECT_EQ(routing.State(1), TRouteState::Live);

    EXPECT_TRUE(routing.RecordEvent(1, 0));
    EXPECT_EQ(driver.Take(), (TCalls{"meter off 1 in", "meter on 1 out"}));
    EXPECT_EQ(routing.Monitor(1), c.Armed);
    EXPECT_EQ(routing.State(1), c.OnRec ? TRouteState::OnRec : TRouteState::OnPunch);
  }
}

TEST_F(RoutingTest, RecordEventsForNoArmedPairChangeNothing) {
  Select(0, 0);
  Arm(1, true, true, 0);
  Driver.Take();
  EXPECT_TRUE(Routing.RecordEvent(0, RECORD_RECORDING)); // not armed
  EXPECT_FALSE(Routing.RecordEvent(1, RECORD_RECORDING | RECORD_IGNORE));
  EXPECT_FALSE(Routing.RecordEvent(4, RECORD_RECORDING));
  EXPECT_FALSE(Routing.RecordEvent(-1, RECORD_RECORDING));
  EXPECT_EQ(Driver.Take(), TCalls{});
  EXPECT_EQ(Routing.Monitor(0), 0x00000000u);
  EXPECT_EQ(Routing.Monitor(1), 0x00000001u);
}

// Showing the driver's routing sends nothing back and follows with handles,
// record notification and meters. The live state stays while the source
// does; another source forgets it, for it was the old source's (the driver
// tells the new registration the new source's state). Another program
// moving the monitoring while inputs 1-2 record: IN 1-2 armed, recording,
// IN 3-4 armed, IN 1-2 armed again.
TEST_F(RoutingTest, ShowingTheDriversRoutingKeepsTheLiveStateOnlyOfItsSource) {
  // As the window shows a word: the source button, then the OnRec button.
  auto show = [&](uint32_t word) {
    MonitorWord m = MonitorWord::FromWord(word);
    Routing.BeginChange(0, false);
    Routing.Apply(0, Routing.RouteWord(0, m.Source), false);
    Routing.BeginChange(0, false);
    Routing.Arm(0, true, m.OnRec != 0);
    Routing.Apply(0, Routing.RouteWord(0, m.Source), false);
  };
  show(0x00000001u);
  EXPECT_EQ(Driver.Take().back(), "note on 0");
  Routing.RecordEvent(0, RECORD_RECORDING);
  Driver.Take();
  EXPECT_EQ(Routing.State(0), TRouteState::Live);

  // The same word again: it stays live, the input plays on and meters.
  show(0x00000001u);
  EXPECT_EQ(Driver.Take(), TCalls{});
  EXPECT_EQ(Routing.State(0), TRouteState::Live);
  EXPECT_EQ(Routing.Monitor(0), 0x00000000u);

  show(0x00010001u);
  EXPECT_EQ(Driver.Take(), (TCalls{"note off 0", "meter off 0 in", "close 0", "open 0 1",
                                   "meter on 0 out", "note on 0"}));
  EXPECT_EQ(Routing.State(0), TRouteState::OnRec);
  EXPECT_EQ(Routing.Monitor(0), 0x00010001u);
  show(0x00000001u);
  EXPECT_EQ(Driver.Take(), (TCalls{"note off 0", "meter off 0 out", "close 0", "open 0 0",
                                   "meter on 0 out", "note on 0"}));
  EXPECT_EQ(Routing.State(0), TRouteState::OnRec);
  EXPECT_EQ(Routing.Monitor(0), 0x00000001u);

  // The user's next change forgets the live state.
  Routing.RecordEvent(0, RECORD_RECORDING);
  Routing.BeginChange(0, true);
  EXPECT_EQ(Routing.State(0), TRouteState::OnRec);

  Routing.Clear();
  for (int slot = 0; slot < Routing.PairCount(); ++slot)
    EXPECT_EQ(Routing.Monitor(slot), 0xFFFF0000u) << slot;
}

TEST_F(RoutingTest, APairMetersItsInputOnlyWhenItPlaysItAlways) {
  struct TCase {
    uint32_t Word;
    bool Input;
  };
  for (const TCase& c :
       {TCase{0xFFFF0000u, false}, TCase{0xFFFF0001u, false}, TCase{0x00000000u, true},
        TCase{0x00010000u, true}, TCase{0x00010001u, false}, TCase{0x00000100u, false}})
    EXPECT_EQ(TRouting::MetersInput(c.Word), c.Input) << std::hex << c.Word;
}

} // namespace
