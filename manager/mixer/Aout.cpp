/*
 * Runs the output mixer window: it copies the designed strips for each further card, shows the
 * volumes, mutes and monitor routing the driver reports, and turns clicks on the routing buttons
 * into monitor words. FormCreate opens the driver and builds the controls, FormShow reads the
 * routing, FormClose drops the record notes and FormDestroy closes the driver. A click and a word
 * read from the driver take the same path: ShowRoute presses the buttons, whose handlers update
 * FRouting, the model of each pair's routing. Pairs are addressed throughout by a slot, twice the
 * card plus the pair.
 */
#include "manager/mixer/Aout.h"

#include <algorithm>
#include <string>

#include "manager/controls/designs.h"
#include "manager/controls/formutils.h"
#include "manager/controls/usermsgs.h"
#include "platform/winmm/drvmsgs.h"

namespace {

// The fonts of pressed routing buttons.
constexpr TColor RouteLive = 0x0000A8;    // dark red: armed, and live now
constexpr TColor RouteOnRec = 0x0000FF;   // red: waits for recording
constexpr TColor RouteOnPunch = 0x800080; // purple: waits for punch-in
// A TColor keeps red in its lowest byte and blue in its third, so 0x0000FF is pure red and
// 0xFF0000 pure blue.
constexpr TColor RouteAlways = 0xFF0000;  // blue: the input plays always

// The pair a notification's parameter names, or -1 for none of the
// window's.
int SlotOfParam(LPARAM param, int pairCount) {
  // The card is in the high word and the pair in the low one: 0x00030001 is card 3, pair 1, hence
  // slot 7. A pair above 1 has to be refused below, or it would pass for a slot of the next card.
  int card = int(uint32_t(param) >> 16), pair = int(param & 0xFFFF);
  int slot = 2 * card + pair;
  return pair < 2 && slot < pairCount ? slot : -1;
}

// Sets a button as the driver's routing says and runs its handler, as a
// click would.
void Press(TSpeedButton* button, bool down) {
  // The state is set before the handler runs, because the handlers read Down() to tell a press
  // from a release.
  button->SetDown(down);
  if (button->OnClick)
    button->OnClick(button);
}

} // namespace

// The base owns the driver, and FOut is a typed reference to that same object. FRouting is built
// on FOut, so FOut must stay declared before it in the class.
TfrmAnalogOut::TfrmAnalogOut(TComponent* AOwner, int cardCount, TOwnerHooks hooks)
    : TMixerWindow(AOwner, cardCount, std::move(hooks), std::make_unique<TOutputDriver>(cardCount)),
      FOut(static_cast<TOutputDriver&>(Driver())), FRouting(FOut, PairCount()) {
  FOut.FollowRouting(&FRouting);
  ReadWindowDesign(this);
  Parts = {pnGround, {pnPlaybackSel, pnMeters, pnSliders}, pnMeters, pnSliders, pnNumbers,
           pnChecks};
  // The designed buttons are registered here, before FormCreate clones the cards: CloneStrip
  // learns a copy's kind by looking up its original in this list.
  for (TSpeedButton* button : {SpeedButton8, SpeedButton9, SpeedButton12, SpeedButton13})
    AddRouteButton(button, TRouteKind::Source);
  for (TSpeedButton* button : {SpeedButton11, SpeedButton16})
    AddRouteButton(button, TRouteKind::OnRec);
  for (TSpeedButton* button : {btnOnPunch, SpeedButton28})
    AddRouteButton(button, TRouteKind::OnPunch);
  SetMessageHandler(UM_VOLUME_CHANGED, [this](TMessage& m) { UMVolumeChanged(m); });
  SetMessageHandler(UM_MUTE_CHANGED, [this](TMessage& m) { UMMuteChanged(m); });
  SetMessageHandler(UM_MONITOR_CHANGED, [this](TMessage& m) { UMMonitorChanged(m); });
  SetMessageHandler(UM_RECORD_EVENT, [this](TMessage& m) { UMRecordEvent(m); });
}

void TfrmAnalogOut::FormCreate(TObject*) {
  SetIcon(FHooks.Icon);
  // A handle that cannot be opened ends the creation silently: the window
  // stays not ready.
  FOut.Open(Handle());
  FTrackedHeight = Height();
  CloneCards({pnPlaybackSel, pnMeters, pnSliders},
             [this](const TControl* original, TControl*& copy, int cloneCard) {
               return CloneStrip(original, copy, cloneCard);
             });
  LinkFaders();
  // A failed allocation does not cut the set-up short. The meters, hints and names are still
  // built, but the window stays not ready and registers for no notifications.
  bool buffers = FOut.Allocate();
  CollectMeters();
  BuildHints();
  PrepareForKeyboard();
  // Runs after the cloning, since the names are made from the captions CloneStrip gives the
  // copies.
  NameRouteButtons();
  FReady = buffers;
  if (!FReady)
    return;
  FOut.RegisterOutputNotes();
  FollowActivation();
}

void TfrmAnalogOut::FormShow(TObject*) {
  if (!FReady)
    return;
  UpdatesEnabled = true;
  // If one pair cannot be read, the window is marked not ready and ShowMixer is not called.
  if (!ReadRoutes()) {
    FReady = false;
    return;
  }
  ShowMixer();
}

void TfrmAnalogOut::FormClose(TObject*, TCloseAction&) {
  // Only the record notes are removed here; the driver itself is closed in FormDestroy.
  FOut.RemoveRecordNotes();
  CloseMixer();
}

void TfrmAnalogOut::FormDestroy(TObject*) {
  StopMeters();
  FOut.Close();
}

bool TfrmAnalogOut::CloneStrip(const TControl* original, TControl*& copy, int cloneCard) {
  // The caller's pointer is cleared along with the copy, so that it does not keep a freed control.
  // Returning true means the control has been dealt with here.
  if (dynamic_cast<TBevel*>(copy) || original == lbMonitoring) {
    copy->Free();
    copy = nullptr;
    return true;
  }
  if (auto* fader = dynamic_cast<TSlider*>(copy)) {
    // Channels count from 0, four to a card: the copy of fader 2 for card 1 becomes fader 6.
    fader->Number += cloneCard * 4;
    return true;
  }
  std::optional<TRouteKind> kind = RouteKind(original);
  auto* button = dynamic_cast<TSpeedButton*>(copy);
  if (!kind || !button)
    return false;
  AddRouteButton(button, *kind);
  if (*kind == TRouteKind::Source) {
    // A source button's Tag is its input pair within the card. For card 3 and Tag 1 this gives 4 *
    // 3 + 2 * 1 + 1 = 15, so the caption is "IN 15-16".
    int first = 4 * cloneCard + 2 * int(button->Tag()) + 1;
    button->SetCaption("IN " + std::to_string(first) + "-" + std::to_string(first + 1));
  }
  return true;
}

void TfrmAnalogOut::AddRouteButton(TSpeedButton* button, TRouteKind kind) {
  FRouteButtons.push_back({button, kind});
}

std::optional<TfrmAnalogOut::TRouteKind> TfrmAnalogOut::RouteKind(const TControl* control) const {
  // The list holds weak references, and one whose button is gone yields null. Without this check a
  // null control would match such an entry and be given a kind.
  if (!control)
    return std::nullopt;
  for (const TRouteButton& known : FRouteButtons)
    if (known.Button.Get() == control)
      return known.Kind;
  return std::nullopt;
}

std::vector<TWeakRef<TSpeedButton>> TfrmAnalogOut::RouteButtons(const TWinControl* panel) const {
  std::vector<TWeakRef<TSpeedButton>> buttons;
  // A null panel gives an empty list. Controls that are not speed buttons become null in the cast
  // and are left out by RouteKind, as are speed buttons never registered.
  for (int i = 0; panel && i < panel->ControlCount(); ++i)
    if (auto* button = dynamic_cast<TSpeedButton*>(panel->Controls(i)); RouteKind(button))
      buttons.emplace_back(button);
  return buttons;
}

// The driver's notifications.

void TfrmAnalogOut::UMVolumeChanged(TMessage&) {
  RefreshSliders();
}

void TfrmAnalogOut::UMMuteChanged(TMessage& Message) {
  int slot = SlotOfParam(Message.LParam, PairCount());
  if (slot >= 0)
    ReadMute(slot / 2, slot % 2);
}

void TfrmAnalogOut::UMMonitorChanged(TMessage& Message) {
  int slot = SlotOfParam(Message.LParam, PairCount());
  // The result is ignored: when the driver cannot tell, the buttons keep what they showed.
  if (slot >= 0)
    ReadRoute(slot / 2, slot % 2);
}

// A record event of the input an armed pair monitors, which the record
// notification names by the pair slot: the routing follows it, and the
// pair's pressed buttons show the new state.
void TfrmAnalogOut::UMRecordEvent(TMessage& Message) {
  LPARAM param = Message.LParam;
  // The parameter is the slot itself here, not card and pair in two words. It is checked before it
  // is narrowed to int, so a large value cannot wrap into a valid slot.
  if (param < 0 || param >= PairCount())
    return;
  int slot = int(param);
  if (FRouting.RecordEvent(slot, Message.WParam))
    ColourPressedButtons(FindRoutePanel(slot / 2, slot % 2));
}

// Sections.

void TfrmAnalogOut::chkPeakMeterClick(TObject*) {
  MeterSectionClick(chkPeakMeter);
}

void TfrmAnalogOut::chkSliderClick(TObject*) {
  FaderSectionClick(chkSlider);
}

// Shows or hides the routing section under its header; the routing stays
// in force either way.
void TfrmAnalogOut::chkPlaybackSelClick(TObject*) {
  UpdateSysMenuItem(chkPlaybackSel);
  chkPunchMode->SetEnabled(chkPlaybackSel->Checked());
  // The height is read anew each time because chkPunchModeClick changes it. The parts below move
  // by this height alone, the window by the header's as well: with 53 and 20, hiding the section
  // takes 73 from the window.
  int height = pnPlaybackSel->Height();
  ShowSection({pnMonHeader, pnPlaybackSel}, chkPlaybackSel->Checked(),
              {pnMeters, pnSliders, pnNumbers}, height, height + pnMonHeader->Height());
}

// Shows or hides the OnPunch buttons, with the routing panels' heights and,
// while the routing section shows, the window's.
void TfrmAnalogOut::chkPunchModeClick(TObject*) {
  UpdateSysMenuItem(chkPunchMode);
  bool shown = chkPunchMode->Checked();
  int by = shown ? btnOnPunch->Height() : -btnOnPunch->Height();
  // The section and its panels take the new height even while hidden, so that chkPlaybackSelClick
  // later shows it at the right size. What lies below and the window move only if the section is
  // visible now.
  pnPlaybackSel->SetHeight(pnPlaybackSel->Height() + by);
  if (pnPlaybackSel->Visible()) {
    for (TControl* below : {static_cast<TControl*>(pnMeters), static_cast<TControl*>(pnSliders),
                            static_cast<TControl*>(pnNumbers)})
      below->SetTop(below->Top() + by);
    pnGround->SetHeight(pnGround->Height() + by);
    Grow(by);
  }
  for (int i = 0; i < pnPlaybackSel->ControlCount(); ++i) {
    auto* panel = dynamic_cast<TPanel*>(pnPlaybackSel->Controls(i));
    if (!panel)
      continue;
    panel->SetHeight(panel->Height() + by);
    for (const TWeakRef<TSpeedButton>& button : RouteButtons(panel))
      if (button && RouteKind(button) == TRouteKind::OnPunch)
        button->SetVisible(shown);
  }
}

// Routing.

TPanel* TfrmAnalogOut::FindRoutePanel(int card, int pair) const {
  for (int i = 0; i < pnPlaybackSel->ControlCount(); ++i) {
    auto* panel = dynamic_cast<TPanel*>(pnPlaybackSel->Controls(i));
    if (!panel || panel->Tag() != card)
      continue;
    // A panel carries its card in its Tag but not its pair. That comes from its buttons: one with
    // GroupIndex 2 marks the panel of pair 1.
    for (const TWeakRef<TSpeedButton>& button : RouteButtons(panel))
      if (button->GroupIndex() - 1 == pair)
        return panel;
  }
  return nullptr;
}

int TfrmAnalogOut::SlotOf(const TSpeedButton* button) const {
  std::optional<TRouteKind> kind = RouteKind(button);
  if (!kind)
    return -1;
  int card = button->Parent() ? int(button->Parent()->Tag()) : 0;
  // Tag means different things by kind. On a source button it is the input pair, so the output
  // pair comes from GroupIndex; on OnRec and OnPunch it is the output pair. A source button with
  // GroupIndex 2 on a panel of card 1 gives slot 3.
  int pair = *kind == TRouteKind::Source ? button->GroupIndex() - 1 : int(button->Tag());
  int slot = 2 * card + pair;
  return slot >= 0 && slot < PairCount() ? slot : -1;
}

void TfrmAnalogOut::ColourRouteButton(TSpeedButton* button) {
  int slot = SlotOf(button);
  if (slot < 0)
    return;
  TColor colour = RouteAlways;
  switch (FRouting.State(slot)) {
  case TRouteState::Live:
    colour = RouteLive;
    break;
  case TRouteState::OnRec:
    colour = RouteOnRec;
    break;
  case TRouteState::OnPunch:
    colour = RouteOnPunch;
    break;
  case TRouteState::Always:
    break;
  }
  button->Font()->SetColor(colour);
}

void TfrmAnalogOut::ColourPressedButtons(const TWinControl* panel) {
  for (const TWeakRef<TSpeedButton>& button : RouteButtons(panel))
    if (button && button->Down())
      ColourRouteButton(button);
}

void TfrmAnalogOut::NameRouteButtons() {
  for (const TRouteButton& known : FRouteButtons) {
    int slot = SlotOf(known.Button);
    if (slot < 0)
      continue;
    std::string pair =
        "Ausgang " + std::to_string(2 * slot + 1) + "-" + std::to_string(2 * slot + 2);
    // Each card has two pairs, so more than two pairs means several cards. Slot 7 is then named
    // "Ausgang 15-16, Karte 4".
    if (PairCount() > 2)
      pair += ", Karte " + std::to_string(slot / 2 + 1);
    std::string caption = known.Button->Caption();
    known.Button->SetAccessibleName(known.Kind == TRouteKind::Source ? caption + " auf " + pair
                                                                     : caption + " " + pair);
  }
}

void TfrmAnalogOut::SetSourceHint(TSpeedButton* button) {
  int slot = SlotOf(button);
  if (slot < 0)
    return;
  int first =
      4 * (button->Parent() ? int(button->Parent()->Tag()) : 0) + 2 * int(button->Tag()) + 1;
  // The text follows the mode in the model, so it must be set again whenever the arming changes,
  // as ArmClick does.
  const TMonitorMode& mode = FRouting.Mode(slot);
  button->SetHint("Monitor IN " + std::to_string(first) + "-" + std::to_string(first + 1) +
                  (mode.OnRec     ? " bei Record (An/Aus)"
                   : mode.OnPunch ? " bei Punch In (An/Aus)"
                                  : " (An/Aus)"));
}

void TfrmAnalogOut::MonButtonClick(TObject* Sender) {
  auto* button = dynamic_cast<TSpeedButton*>(Sender);
  int slot = button && button->Parent() ? SlotOf(button) : -1;
  if (slot < 0)
    return;
  FRouting.BeginChange(slot, UpdatesEnabled);
  // All source buttons of the pair go back to plain text first, because the one that was down
  // before gets no click of its own when another is pressed.
  for (const TWeakRef<TSpeedButton>& other : RouteButtons(button->Parent()))
    if (RouteKind(other) == TRouteKind::Source)
      other->Font()->SetColor(clBtnText);
  // No source stays -1, which fills the high word: an unarmed pair without a source gives
  // 0xFFFF0000, and input pair 1 gives 0x00010000.
  int source = -1;
  if (button->Down()) {
    source = int(button->Tag());
    ColourRouteButton(button);
  }
  FRouting.Apply(slot, FRouting.RouteWord(slot, source), UpdatesEnabled);
}

void TfrmAnalogOut::btnInpMonOnRecClick(TObject* Sender) {
  if (auto* button = dynamic_cast<TSpeedButton*>(Sender))
    ArmClick(button, true);
}

void TfrmAnalogOut::btnInpMonOnPunchClick(TObject* Sender) {
  if (auto* button = dynamic_cast<TSpeedButton*>(Sender))
    ArmClick(button, false);
}

void TfrmAnalogOut::ArmClick(TSpeedButton* Sender, bool onRec) {
  int slot = Sender->Parent() ? SlotOf(Sender) : -1;
  if (slot < 0)
    return;
  // BeginChange runs while the model still holds the pair's former mode; Arm replaces that mode
  // below, and Apply ends the change with the new word.
  FRouting.BeginChange(slot, UpdatesEnabled);
  bool down = Sender->Down();
  // The clicked button first takes the colour of the condition it waits for. UMRecordEvent
  // recolours it when a record event changes the pair's state.
  Sender->Font()->SetColor(!down ? clBtnText : onRec ? RouteOnRec : RouteOnPunch);
  FRouting.Arm(slot, onRec, down);
  int source = -1;
  for (const TWeakRef<TSpeedButton>& button : RouteButtons(Sender->Parent())) {
    if (RouteKind(button) == TRouteKind::Source) {
      if (button->Down()) {
        source = int(button->Tag());
        ColourRouteButton(button);
      }
      SetSourceHint(button);
    } else if (button.Get() != Sender) {
      // The other arming button loses its colour, as a pair waits for one condition at a time.
      button->Font()->SetColor(clBtnText);
    }
  }
  // Built after Arm, so the word carries the new flags: input pair 1 armed for punch-in gives
  // 0x00010100, and OnRec without a source 0xFFFF0001.
  FRouting.Apply(slot, FRouting.RouteWord(slot, source), UpdatesEnabled);
}

bool TfrmAnalogOut::ReadRoute(int card, int pair) {
  uint32_t word;
  if (!FOut.ReadMonitor(2 * card + pair, word))
    return false;
  ShowRoute(FindRoutePanel(card, pair), word);
  return true;
}

bool TfrmAnalogOut::ReadRoutes() {
  // The model is emptied first; each ReadRoute then fills in its pair by way of the button
  // handlers.
  FRouting.Clear();
  for (int slot = 0; slot < PairCount(); ++slot)
    if (!ReadRoute(slot / 2, slot % 2))
      return false;
  return true;
}

// The handlers of the buttons pressed and released here rebuild the
// pair's routing from the word; they may take buttons away, which the walk
// then passes over.
void TfrmAnalogOut::ShowRoute(TPanel* panel, uint32_t word) {
  if (!panel)
    return;
  TProgramChanges own(*this);
  // Held weakly because the handlers run below may take the panel away as well.
  TWeakRef<TPanel> shown(panel);
  MonitorWord m = MonitorWord::FromWord(word);
  bool armed = m.OnRec || m.OnPunch;
  for (const TWeakRef<TSpeedButton>& ref : RouteButtons(panel)) {
    TSpeedButton* button = ref.Get();
    std::optional<TRouteKind> kind = RouteKind(button);
    if (!kind)
      continue;
    switch (*kind) {
    case TRouteKind::Source:
      SetSourceHint(button);
      // With 0x00010100 the button with Tag 1 is pressed and the one with Tag 0 is left alone,
      // since pressing one source releases the other. Only a word without a source needs an
      // explicit release.
      if (m.Source == button->Tag())
        Press(button, true);
      else if (m.Source == -1)
        Press(button, false);
      break;
    case TRouteKind::OnRec:
      button->SetHint("Monitor bei Record (An/Aus)");
      // A word armed for neither condition releases the armed button, so
      // that the window shows the routing the driver follows.
      if (m.OnRec)
        Press(button, true);
      else if (!armed && button->Down())
        Press(button, false);
      break;
    case TRouteKind::OnPunch:
      button->SetHint("Monitor bei Punch In (An/Aus)");
      // If the word is armed for recording instead, nothing is released here: pressing OnRec
      // already lets this button up.
      if (m.OnPunch)
        Press(button, true);
      else if (!armed && button->Down())
        Press(button, false);
      break;
    }
  }
  // Each handler coloured the buttons as the pair's state was then.
  if (shown)
    ColourPressedButtons(shown);
}
