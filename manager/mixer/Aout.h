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

#include <cstdint>
#include <optional>
#include <vector>

#include "manager/controls/Class_b.h"
#include "manager/mixer/Aout_design.h"
#include "manager/mixer/mixwin.h"
#include "manager/mixer/outputdriver.h"
#include "manager/mixer/routing.h"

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
  uint32_t MonitorWordOf(int slot) const { return FRouting.Monitor(slot); }
  // The routing panel of output pair p of card c, or none.
  TPanel* FindRoutePanel(int card, int pair) const;

private:
  // What a routing button does: select its input pair, or arm its output
  // pair for recording or for punch-in.
  enum class TRouteKind { Source, OnRec, OnPunch };

  // A copy of a strip: the section's header and bevels stay out, faders
  // take their card's channels, routing buttons their kind and their
  // card's input pairs; false for what the base numbers and names.
  bool CloneStrip(const TControl* original, TControl*& copy, int cloneCard);
  void AddRouteButton(TSpeedButton* button, TRouteKind kind);
  std::optional<TRouteKind> RouteKind(const TControl* control) const;
  // The routing buttons of a panel in control order; they may go while
  // the handlers of those before them run.
  std::vector<TWeakRef<TSpeedButton>> RouteButtons(const TWinControl* panel) const;

  // The driver's notifications.
  void UMVolumeChanged(TMessage& Message);
  void UMMuteChanged(TMessage& Message);
  void UMMonitorChanged(TMessage& Message);
  void UMRecordEvent(TMessage& Message);

  // Routing: the window shows the model and forwards the user's actions.
  // Asks the driver for the routing of pair p of card c and shows it;
  // false when the driver cannot tell.
  bool ReadRoute(int card, int pair);
  bool ReadRoutes();
  // Sets the routing panel's buttons from a monitor word, running their
  // handlers, which rebuild the pair's state without sending it back.
  void ShowRoute(TPanel* panel, uint32_t word);
  // The pair slot a routing button belongs to, or -1.
  int SlotOf(const TSpeedButton* button) const;
  // The font colour of a routing button that is down: dark red while its
  // armed routing is live, red or purple while armed and waiting, blue
  // while the input plays always.
  void ColourRouteButton(TSpeedButton* button);
  void ColourPressedButtons(const TWinControl* panel);
  void SetSourceHint(TSpeedButton* button);
  // Names each routing button for a screen reader by what it acts on: the
  // output pair it feeds ("IN 1-2 auf Ausgang 1-2", "OnRec Ausgang 3-4"),
  // and the card where there are several.
  void NameRouteButtons();
  // The OnRec and OnPunch buttons: one of them down (or the Sender
  // released), the pair's word rebuilt from the panel.
  void ArmClick(TSpeedButton* Sender, bool onRec);

  TOutputDriver& FOut;
  TRouting FRouting;
  // The routing buttons of the design and of its copies, with their kind.
  struct TRouteButton {
    TWeakRef<TSpeedButton> Button;
    TRouteKind Kind;
  };
  std::vector<TRouteButton> FRouteButtons;
};
