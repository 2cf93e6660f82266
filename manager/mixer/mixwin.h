// What the input and the output mixer share: the channel strips of one
// card in the design, cloned for every further card; faders that address
// their channel by Number and move with their partner while the pair's
// link box is ticked; mute buttons per pair; peak meters fed by two
// multimedia timers, which the windows that meter share; sections that
// show and hide and take the window's height with them, and the
// system-menu commands (mixsections.cpp); the layout in tarvoxmix.ini.
//
// A mixer derives from TMixerWindow, reads its design, gives the base the
// parts it works with (the ground panel, the sections, the control strip)
// and its driver object (mixdriver.h), which reads and sends the faders'
// values, the mutes and the meters as the mixer's messages have them.
//
// Index conventions: card c, pair p of the card, channel number 4c + channel,
// pair slot 2c + p.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "manager/controls/audioctl32.h"
#include "manager/controls/clonecomp.h"
#include "manager/controls/formutils.h"
#include "manager/controls/ownerhooks.h"
#include "manager/mixer/mixdriver.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/stdctrls.h"
#include "platform/winmm/mmsystem.h"

// The width of one card's strips; the strips of card c lie c × this to the
// right of the design's.
constexpr int CardStripWidth = 162;

class TMixerWindow : public TForm {
public:
  // cardCount: the cards whose strips the window shows; hooks: what it
  // tells its owner (activation, close) and asks of it (icon, about box);
  // driver: the window's side of the driver, kept for the window's life.
  TMixerWindow(TComponent* AOwner, int cardCount, TOwnerHooks hooks,
               std::unique_ptr<TMixerDriver> driver);
  ~TMixerWindow() override;

  // The window could be set up (handles, buffers) and, once shown, read
  // the driver's state. A window that is not ready is not shown.
  bool Ready() const { return FReady; }
  // The window's height as its sections make it; the user cannot size it.
  int TrackedHeight() const { return FTrackedHeight; }

  // The handlers the designs of both mixers name.
  void SliderChange(TObject* Sender);
  void chkLinkClick(TObject* Sender);
  void btnMuteClick(TObject* Sender);
  // Sets the faders from the driver's values, sending nothing back.
  void RefreshSliders();

protected:
  // The parts of the design the base works with, given by the mixer.
  struct TParts {
    TPanel* Ground = nullptr; // holds the sections
    // The panels the ground panel shows and hides, top to bottom.
    std::vector<TPanel*> Sections;
    TPanel* Meters = nullptr;
    TPanel* Sliders = nullptr;
    TPanel* Numbers = nullptr;
    TPanel* Checks = nullptr; // the control strip
  } Parts;

  TMixerDriver& Driver() const { return *FDriver; }

  // A rule of the mixer's own for a copy of a strip (see CloneCards) and
  // the control it copies; true when it took care of the copy.
  using TCloneRule = std::function<bool(const TControl* original, TControl*& copy, int cloneCard)>;

  // Creation.
  // Copies the design's strips for cards 1 to the last: each strip panel
  // widened by one card's strips and cloned, then the channel numbers.
  // Each copy goes through the mixer's rule, then, unless that took care
  // of it, through the base's: meters numbered (Tag), link boxes named,
  // strip panels given their card (Tag).
  void CloneCards(const std::vector<TPanel*>& stripPanels, const TCloneRule& rule);
  // Gives every fader the link box of its strip panel, and the box the
  // hint that names the pair.
  void LinkFaders();
  // The hints of the mute buttons and of the section boxes.
  void BuildHints();
  // The meters of the window by their Tag, which is channel order.
  void CollectMeters();
  // Makes the owner's activation hook the window's activation handler.
  void FollowActivation();
  // The about box the system menu shows, or none.
  TForm* AboutBox() const;
  // The keyboard walks the window from the top: the strips, card by card,
  // before the section boxes below them; a screen reader knows the faders
  // and meters, which have neither caption nor hint, by their channel,
  // reads their levels off the scales, and is spared the labels that only
  // draw.
  void PrepareForKeyboard();
  // Keeps the labels inside a container from a screen reader.
  static void HideLabels(TWinControl* container);
  // Gives every fader the scale drawn beside its strip: the column of
  // numbers right of the strip panel.
  void ReadFaderScales();

  // Showing and closing.
  // What both mixers do when they show, once the driver could be read up
  // to here: the mutes (a failure leaves the window not ready and ends the
  // showing), the layout, the hints, the faders, the meters, the control
  // strip and the system menu.
  void ShowMixer();
  // Sets the mute buttons of pair p of card c from the driver; false when
  // the driver cannot tell.
  bool ReadMute(int card, int pair);
  // Shows a layout's hidden control strip the way ToggleChecks hides it,
  // so that the height follows; then adds the system-menu items.
  void FinishShowing();
  // The form's and every control's hints on or off.
  void ApplyHints(bool show);
  // The down state of the mute buttons of pair p of card c from a mute
  // word: the left channel's from the low half, the right's from the high.
  void SetMuteButtons(int card, int pair, uint32_t word);
  // Saves the layout, stops the meters and tells the owner that the
  // window closed.
  void CloseMixer();

  // The driver's metering of every pair, and the timers: the window gets
  // UM_METER_TICK every 40 ms and UM_PEAK_POLL every 100 ms from the timers
  // of all metering windows, in the order the windows started.
  void StartMeters();
  void StopMeters();

  // Grows the window and TrackedHeight by the pixels given (shrinks them
  // for a negative count).
  void Grow(int by);
  // Sections: shows or hides parts (panels of the ground panel). The
  // controls below move by moveBy; the ground panel, TrackedHeight and the
  // window change by growBy. The ground panel shows again before the first
  // section and hides after the last.
  void ShowSection(const std::vector<TControl*>& parts, bool show,
                   const std::vector<TControl*>& below, int moveBy, int growBy);
  // The meter section and the fader section, as their boxes say; the
  // meters run while theirs shows.
  void MeterSectionClick(TCustomCheckBox* box);
  void FaderSectionClick(TCustomCheckBox* box);
  // Hides or shows the control strip, with the window's height.
  void ToggleChecks();

  // Every fader of the window.
  std::vector<TSlider*> Faders() const;
  // The stereo pairs of all cards: two per card.
  int PairCount() const;

  // The cards shown, and what the owner gave.
  const int FCardCount;
  const TOwnerHooks FHooks;
  const std::unique_ptr<TMixerDriver> FDriver;

  bool FReady = false;
  // While false, fader changes are the program's own and send nothing.
  bool UpdatesEnabled = false;
  // Holds UpdatesEnabled false while the program sets controls itself,
  // and gives it back as it was, also when a handler throws.
  class TProgramChanges {
  public:
    explicit TProgramChanges(TMixerWindow& window) : FWindow(window), FWas(window.UpdatesEnabled) {
      FWindow.UpdatesEnabled = false;
    }
    ~TProgramChanges() { FWindow.UpdatesEnabled = FWas; }
    TProgramChanges(const TProgramChanges&) = delete;
    TProgramChanges& operator=(const TProgramChanges&) = delete;

  private:
    TMixerWindow& FWindow;
    bool FWas;
  };
  int FTrackedHeight = 0;
  std::vector<TLevelMeter*> Meters;
  HMENU SystemMenu = HMENU(0);

private:
  void StartTimers();
  void StopTimers();
  void TickMeters(TMessage& Message);
  void PollPeaks();
  // The base's rule for a copy of a strip.
  void CloneStrip(TControl*& copy, int cloneCard);
  // Whether any section of the ground panel shows.
  bool AnySectionVisible() const;
  void WMGetMinMaxInfo(TMessage& Message);
  void WMSysCommand(TMessage& Message);
  // The strip panels of pnSliders that belong to card c.
  std::vector<TPanel*> SliderStrips(int card) const;

  // The window's section of the layout file: loaded when it shows, saved
  // when it closes.
  TFormLayout FLayout;
  // The window as the metering clock knows it while it meters.
  HWND FClockWindow = HWND(0);
  int FMeterTag = 4;
  int FLinkCounter = 2;
  int FNumberLabel = 4;
};
