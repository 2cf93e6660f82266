// The output mixer's monitoring routing, apart from its buttons: per
// output pair slot the monitor word in effect and how the pair is armed,
// the way a new word is applied (sent to the driver, the monitored input's
// handles and record notification kept, the meters moved), the record
// events of the monitored input, and what the pair meters.
//
// Monitor word: bits 0-7 OnRec (route only while the source records),
// bits 8-15 OnPunch (only while it punches in), bits 16-31 the source
// input pair of the same card, -1 for none. The word sent to the driver
// carries the configured flags; the routing's own copy has a flag cleared
// while its condition holds, so that it says what is in effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How an output pair's routing is armed, and whether the armed routing is
// live now (the monitored input records or punches in).
struct TMonitorMode {
  bool OnRec = false;
  bool OnPunch = false;
  bool RecActive = false;
  bool PunchActive = false;
};

// What the routing asks of the driver for pair slot 2c + p.
class TRouteDriver {
public:
  virtual ~TRouteDriver() = default;
  // The pair's monitor word, as the user set it.
  virtual void SendMonitor(int slot, uint32_t word) = 0;
  // The control handles of the source input pair the pair monitors, and
  // the registration for its record events. Opening raises the silent
  // abort when a handle cannot be had.
  virtual void OpenInputs(int slot, int source) = 0;
  virtual void CloseInputs(int slot) = 0;
  virtual void RegisterRecordNote(int slot) = 0;
  virtual void RemoveRecordNote(int slot) = 0;
  // Turns the pair's meters on or off, on its output or on the monitored
  // input; nothing while the window does not meter.
  virtual void SwitchPairMeters(int slot, bool input, bool on) = 0;
};

// The colour a pressed routing button shows its pair's state by.
enum class TRouteState {
  Always,  // the input plays always
  OnRec,   // armed, waiting for recording
  OnPunch, // armed, waiting for punch-in
  Live,    // armed, and the condition holds now
};

class TRouting {
public:
  // No pair monitors anything.
  TRouting(TRouteDriver& driver, int pairCount);

  int PairCount() const { return int(FMonitor.size()); }
  // The routing in effect for the pair: the configured flags, less the
  // one whose condition holds now.
  uint32_t Monitor(int slot) const { return FMonitor.at(size_t(slot)); }
  const TMonitorMode& Mode(int slot) const { return FModes.at(size_t(slot)); }
  TRouteState State(int slot) const;
  // Whether the pair meters the monitored input: it plays on the output
  // directly, armed for no condition that does not hold now. Else it
  // meters its own output.
  static bool MetersInput(uint32_t word);
  bool MetersInput(int slot) const { return MetersInput(Monitor(slot)); }

  // Every pair without monitoring, as before the driver's routing is read.
  void Clear();
  // The pair's routing is about to change. A change of the user's own
  // (send), not the following of a record event, forgets the live state,
  // which is the driver's to report again.
  void BeginChange(int slot, bool send);
  // The pair's OnRec (onRec) or OnPunch button pressed or released; the
  // other one is released with it.
  void Arm(int slot, bool onRec, bool down);
  // The word that routes source (-1 for none) to the pair, armed as the
  // pair is.
  uint32_t RouteWord(int slot, int source) const;
  // Makes word the pair's routing. send: the user's change, which goes to
  // the driver; else the window is showing the driver's routing. Another
  // source forgets the live state, which was the old source's. The routing
  // keeps the word as it is in effect; the monitored input's handles and
  // record notification follow it, and the pair's meters its meter source.
  // A source whose handles cannot be opened ends it with the silent abort,
  // the word stored.
  void Apply(int slot, uint32_t word, bool send);
  // A record event of the input the pair monitors (its state bits): an
  // armed routing goes live while its condition holds and waits again
  // after. The driver switches the routing itself; only the word in
  // effect and the meters follow, and nothing is sent. False for an event
  // to be ignored.
  bool RecordEvent(int slot, uint32_t bits);

private:
  void ForgetLiveState(int slot);
  // The word with the flag cleared whose condition holds now.
  uint32_t InEffect(int slot, uint32_t word) const;

  TRouteDriver& FDriver;
  std::vector<uint32_t> FMonitor;
  std::vector<TMonitorMode> FModes;
  // A record event is being handled.
  bool FInNotification = false;
};
