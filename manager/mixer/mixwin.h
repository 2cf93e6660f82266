// What the input and the output mixer share: the channel strips of one
// card in the design, cloned for every further card; faders that address
// their channel by Number and move with their partner while the pair's
// link box is ticked; mute buttons per pair; peak meters fed by two
// multimedia timers, which the windows that meter share; sections that
// show and hide and take the window's height with them; the system-menu
// commands; the layout in tarvoxmix.ini.
//
// A mixer derives from TMixerWindow, reads its design, binds the parts the
// base works with (the ground panel, the section panels, the control strip) and
// supplies what differs: how a fader's value is read, made and sent, how a
// mute word is read and sent, and how the meters are started, stopped and
// polled.
//
// Index conventions: card c, pair p of the card, channel number 4c + channel,
// pair slot 2c + p.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "manager/controls/audioctl32.h"
#include "manager/controls/clonecomp.h"
#include "manager/controls/formutils.h"
#include "manager/controls/ownerhooks.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/stdctrls.h"
#include "platform/winmm/mmsystem.h"

// The width of one card's strips; the strips of card c lie c × this to the
// right of the design's.
constexpr int CardStripWidth = 162;

// A block of 16-bit shared memory for the driver's answers, kept for the
// window's life: its 16:16 address goes to the driver, the window reads
// it through the flat pointer.
class TShared16 {
public:
  explicit TShared16(uint32_t size);
  ~TShared16();
  TShared16(const TShared16&) = delete;
  TShared16& operator=(const TShared16&) = delete;

  // Both are 0 (nullptr) when the block could not be had.
  uint32_t Address() const { return FAddress; }
  void* Flat() const { return FFlat; }
  bool Valid() const { return FFlat != nullptr; }
  uint32_t Word() const;
  void SetWords(uint16_t low, uint16_t high);
  int32_t Int(int index) const;

private:
  uint32_t FAddress = 0;
  void* FFlat = nullptr;
  uint32_t FSize;
};

class TMixerWindow : public TForm {
public:
  // cardCount: the cards whose strips the window shows; hooks: what it
  // tells its owner (activation, close) and asks of it (icon, about box).
  TMixerWindow(TComponent* AOwner, int cardCount, TOwnerHooks hooks);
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
    TPanel* Meters = nullptr;
    TPanel* Sliders = nullptr;
    TPanel* Numbers = nullptr;
    TPanel* Checks = nullptr; // the control strip
  } Parts;

  // What differs between the mixers.
  // A fader's half of the value word for its position.
  virtual uint32_t FaderHalf(int position) const = 0;
  // Sends the value word of the moved fader's pair on its channel.
  virtual void SendFaderWord(int channel, uint32_t word) = 0;
  // Reads the driver's value for the fader of a channel; false when the
  // driver cannot tell.
  virtual bool ReadFaderValue(int channel, int& value) = 0;
  // Sends the mute word of pair p of card c.
  virtual void SendMuteWord(int card, int pair, uint32_t word) = 0;
  // Asks the driver for the mute word of pair p of card c, into MuteBuffer.
  virtual MMRESULT RequestMuteWord(int card, int pair) = 0;
  // Starts and stops the driver's metering (StartTimers and StopTimers
  // run the timers); reads the peaks on UM_PEAK_POLL.
  virtual void StartMeters() = 0;
  virtual void StopMeters() = 0;
  virtual void PollPeaks() = 0;
  // Whether any section of the ground panel shows.
  virtual bool AnySectionVisible() const;
  // Called with each copy of a strip while the strips of card cloneCard
  // are made. The base numbers meters (Tag), names link boxes and gives
  // strip panels their card (Tag); the mixers add their own rules.
  virtual void CloneStrip(TControl*& copy, int cloneCard);

  // Creation.
  // Copies the design's strips for cards 1 to the last: each strip
  // panel widened by one card's strips and cloned through CloneStrip, then
  // pnNumbers with the channel numbers.
  void CloneCards(const std::vector<TPanel*>& stripPanels);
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
  // and meters, which have neither caption nor hint, by their channel.
  void PrepareForKeyboard();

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

  // Metering: the window gets UM_METER_TICK every 40 ms and UM_PEAK_POLL
  // every 100 ms from the timers of all metering windows, in the order the
  // windows started.
  void StartTimers();
  void StopTimers();
  bool Metering = false;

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
  // The driver's answer to a mute request: left word, right word.
  std::unique_ptr<TShared16> MuteBuffer;
  HMENU SystemMenu = HMENU(0);

private:
  void TickMeters(TMessage& Message);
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
