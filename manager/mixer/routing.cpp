/*
 * Keeps one monitor word and one arming mode per output pair, and turns each change into an
 * ordered series of driver requests. A user change runs BeginChange, then Arm if a condition
 * button moved, then RouteWord and Apply. Record events enter through RecordEvent, which reuses
 * Apply with FInNotification set, so that only the stored word and the meters change.
 */
#include "manager/mixer/routing.h"

#include "platform/winmm/drvmsgs.h"

namespace {

// Holds a flag on while it lives.
class TOnWhile {
public:
  // The flag must outlive the guard. The destructor clears it even when an exception leaves the
  // scope, but does not restore an earlier value, so guards on one flag must not nest.
  explicit TOnWhile(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TOnWhile() { FFlag = false; }
  TOnWhile(const TOnWhile&) = delete;
  TOnWhile& operator=(const TOnWhile&) = delete;

private:
  bool& FFlag;
};

} // namespace

TRouting::TRouting(TRouteDriver& driver, int pairCount)
    : FDriver(driver), FMonitor(size_t(pairCount), NoMonitoring), FModes(size_t(pairCount)) {}

TRouteState TRouting::State(int slot) const {
  const TMonitorMode& mode = Mode(slot);
  return mode.RecActive || mode.PunchActive ? TRouteState::Live
         : mode.OnRec                       ? TRouteState::OnRec
         : mode.OnPunch                     ? TRouteState::OnPunch
                                            : TRouteState::Always;
}

bool TRouting::MetersInput(uint32_t word) {
  MonitorWord m = MonitorWord::FromWord(word);
  // A live pair passes too, because its stored word has the met flag cleared.
  return m.Source >= 0 && m.OnRec == 0 && m.OnPunch == 0;
}

void TRouting::Clear() {
  for (uint32_t& word : FMonitor)
    word = NoMonitoring;
}

void TRouting::BeginChange(int slot, bool send) {
  if (send && !FInNotification && slot >= 0 && slot < PairCount())
    ForgetLiveState(slot);
}

void TRouting::ForgetLiveState(int slot) {
  TMonitorMode& mode = FModes.at(size_t(slot));
  mode.RecActive = false;
  mode.PunchActive = false;
}

void TRouting::Arm(int slot, bool onRec, bool down) {
  TMonitorMode& mode = FModes.at(size_t(slot));
  // Releasing either button disarms both: onRec true with down false makes both flags false.
  mode.OnRec = onRec && down;
  mode.OnPunch = !onRec && down;
  // A condition no longer armed is no longer live either.
  if (!mode.OnRec)
    mode.RecActive = false;
  if (!mode.OnPunch)
    mode.PunchActive = false;
}

uint32_t TRouting::RouteWord(int slot, int source) const {
  const TMonitorMode& mode = Mode(slot);
  // Source -1 fills the upper half with ones, so OnRec without a source gives 0xFFFF0001.
  return MonitorWord{uint8_t(mode.OnRec ? 1 : 0), uint8_t(mode.OnPunch ? 1 : 0), int16_t(source)}
      .Word();
}

void TRouting::Apply(int slot, uint32_t word, bool send) {
  if (slot < 0 || slot >= PairCount())
    return;
  // The user's own change, not the following of a record event.
  bool own = !FInNotification;
  if (send && own) {
    ForgetLiveState(slot);
    FDriver.SendMonitor(slot, word);
  }
  uint32_t old = FMonitor[size_t(slot)];
  // The live state was the old source's; the new one's is the driver's to
  // report, once the record notification is on it.
  if (own && MonitorWord::FromWord(old).Source != MonitorWord::FromWord(word).Source)
    ForgetLiveState(slot);
  // With OnRec live on source 0, 0x00000001 becomes 0x00000000, equals the stored word and leaves
  // handles and meters alone.
  word = InEffect(slot, word);
  if (old == word)
    return;
  if (own)
    FDriver.RemoveRecordNote(slot);
  FDriver.SwitchPairMeters(slot, MetersInput(old), false);
  if (own && MonitorWord::FromWord(old).Source >= 0)
    FDriver.CloseInputs(slot);
  // Stored before OpenInputs, which may throw, so the next change starts from this word.
  FMonitor[size_t(slot)] = word;
  MonitorWord now = MonitorWord::FromWord(word);
  if (own && now.Source >= 0)
    FDriver.OpenInputs(slot, now.Source);
  FDriver.SwitchPairMeters(slot, MetersInput(word), true);
  if (own && now.Source >= 0 && (now.OnRec || now.OnPunch))
    FDriver.RegisterRecordNote(slot);
}

uint32_t TRouting::InEffect(int slot, uint32_t word) const {
  const TMonitorMode& mode = Mode(slot);
  MonitorWord m = MonitorWord::FromWord(word);
  if (mode.RecActive)
    m.OnRec = 0;
  if (mode.PunchActive)
    m.OnPunch = 0;
  return m.Word();
}

bool TRouting::RecordEvent(int slot, uint32_t bits) {
  if (slot < 0 || slot >= PairCount() || (bits & RECORD_IGNORE))
    return false;
  TOnWhile notification(FInNotification);
  TMonitorMode& mode = FModes[size_t(slot)];
  MonitorWord word = MonitorWord::FromWord(FMonitor[size_t(slot)]);
  if (mode.OnRec || mode.RecActive) {
    // Set before Apply, since InEffect reads it. Recording turns 0x00010001 into 0x00010000 and
    // the meters move to the input.
    mode.RecActive = (bits & RECORD_RECORDING) != 0;
    word.OnRec = mode.RecActive ? 0 : 1;
    Apply(slot, word.Word(), false);
  } else if (mode.OnPunch || mode.PunchActive) {
    mode.PunchActive = (bits & RECORD_PUNCHING) != 0;
    word.OnPunch = mode.PunchActive ? 0 : 1;
    Apply(slot, word.Word(), false);
  }
  return true;
}
