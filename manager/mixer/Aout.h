// The output mixer "Tarvo 4-M Outputs": per card and analog output channel
// a peak meter, a volume fader and a mute button, in stereo pairs with a
// link box each, for every card found; above them the routing section
// "Monitoring", in which each output pair plays an input pair of the same
// card directly: always, or only while that input records ("OnRec") or
// punches in ("OnPunch").
//
// The window follows the driver: it registers for the volume, mute and
// monitor changes of every output pair for its whole life, and for the
// record events of each input pair that an armed output pair monitors. The
// control window creates, shows, closes and frees it.
#pragma once

#include <array>
#include <memory>

#include "manager/controls/Class_b.h"
#include "manager/mixer/Aout_design.h"
#include "manager/mixer/mixwin.h"
#include "platform/winmm/mmsystem.h"

// How an output pair's routing is armed, and whether the armed routing is
// live now (the monitored input records or punches in).
struct TMonitorMode {
  bool OnRec = false;
  bool OnPunch = false;
  bool RecActive = false;
  bool PunchActive = false;
};

class TfrmAnalogOut : public TMixerWindow, public TfrmAnalogOutDesign {
public:
  TfrmAnalogOut(TComponent* AOwner, int cardCount, TOwnerHooks hooks);

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void chkPeakMeterClick(TObject* Sender);
  void chkSliderClick(TObject* Sender);
  void chkPlaybackSelClick(TObject* Sender);
  void chkPunchModeClick(TObject* Sender);
  // The routing buttons: a source button selects the input pair an output
  // pair plays (or none, released); OnRec and OnPunch arm it.
  void MonButtonClick(TObject* Sender);
  void btnInpMonOnRecClick(TObject* Sender);
  void btnInpMonOnPunchClick(TObject* Sender);

  // The routing in effect for pair slot 2c + p, as a monitor word: the
  // configured flags, less the one whose condition holds now.
  uint32_t MonitorWordOf(int slot) const { return FMonitor.at(size_t(slot)); }
  // The routing panel of output pair p of card c, or none.
  TPanel* FindRoutePanel(int card, int pair) const;

protected:
  uint32_t FaderHalf(int position) const override;
  void SendFaderWord(int channel, uint32_t word) override;
  bool ReadFaderValue(int channel, int& value) override;
  void SendMuteWord(int card, int pair, uint32_t word) override;
  MMRESULT RequestMuteWord(int card, int pair) override;
  void StartMeters() override;
  void StopMeters() override;
  void PollPeaks() override;
  bool AnySectionVisible() const override;
  void CloneStrip(TControl*& copy, int cloneCard) override;

private:
  // Handles, index 4c + channel; a pair's messages go on its first
  // channel's handle.
  HWAVEOUT OutPair(int slot) const { return HWAVEOUT(FOutHandles[size_t(2 * slot)]); }
  HWAVEIN InPair(int slot) const { return HWAVEIN(FInHandles[size_t(2 * slot)]); }

  // The driver's notifications.
  void RegisterOutputNotes();
  void RemoveOutputNotes();
  void RemoveRecordNotes();
  // Fills record slot of a block of eight notification records.
  void FillNote(TShared16& notes, int slot, uint16_t mask, UINT message, uint32_t param);
  void UMVolumeChanged(TMessage& Message);
  void UMMuteChanged(TMessage& Message);
  void UMMonitorChanged(TMessage& Message);
  void UMRecordEvent(TMessage& Message);

  // Meters of one pair, by the meter source of a monitor word: the
  // monitored input while it plays on the output directly, else the output.
  void StartPairMeters(int slot, uint32_t word);
  void StopPairMeters(int slot, uint32_t word);

  // Routing.
  // Makes word the routing of pair slot 2c + p: sends it to the driver
  // (unless the program itself is setting the buttons, or a record event
  // is being handled), moves the meters, and, outside record events, keeps
  // the monitored input's handles and its record notification.
  void ApplyRoute(int card, int pair, uint32_t word);
  // Asks the driver for the routing of pair p of card c and shows it;
  // false when the driver cannot tell.
  bool ReadRoute(int card, int pair);
  bool ReadRoutes();
  // Sets the routing panel's buttons from a monitor word, running their
  // handlers, which rebuild the pair's state without sending it back.
  void ShowRoute(TPanel* panel, uint32_t word);
  // The pair slot a routing button belongs to.
  int SlotOf(TSpeedButton* button) const;
  // The font colour of a routing button that is down: dark red while its
  // armed routing is live, red or purple while armed and waiting, blue
  // while the input plays always.
  void ColourRouteButton(TSpeedButton* button);
  void SetSourceHint(TSpeedButton* button);
  // The user's own routing change: the live state is the driver's to
  // report again.
  void ForgetLiveState(int slot);
  // The OnRec and OnPunch buttons: one of them down (or the Sender
  // released), the pair's word rebuilt from the panel.
  void ArmClick(TSpeedButton* Sender, bool onRec);

  std::array<uint32_t, 16> FOutHandles{};
  std::array<uint32_t, 16> FInHandles{};
  std::array<uint32_t, 8> FMonitor{};
  std::array<TMonitorMode, 8> FModes{};
  bool FInNotification = false;
  std::unique_ptr<TShared16> FVolumeBuffer;
  std::unique_ptr<TShared16> FPeakBuffer;
  std::unique_ptr<TShared16> FMonitorBuffer;
  std::unique_ptr<TShared16> FRecordNotes;
  std::unique_ptr<TShared16> FVolumeNotes;
  std::unique_ptr<TShared16> FMuteNotes;
  std::unique_ptr<TShared16> FMonitorNotes;
};
