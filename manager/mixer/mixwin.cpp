/*
 * Turns one card's designed strips into a window for up to four cards and keeps its faders, mute
 * buttons and peak meters in step with the driver object it owns. A click or a move goes to the
 * driver as one 32-bit word per stereo pair, left channel low, right channel high. On showing, the
 * driver's state comes back the other way: mutes, then layout, faders and meters. While it meters,
 * a shared clock sends one message that reads the peaks and another that the meters are passed.
 * Strips must be cloned before meters are collected, and meters collected before the keyboard
 * setup names them.
 */
#include "manager/mixer/mixwin.h"

#include <algorithm>
#include <cstdlib>

#include "manager/controls/formutils.h"
#include "manager/controls/meterclock.h"
#include "manager/controls/usermsgs.h"
#include "manager/driver/devices.h"
#include "platform/winmm/mmsystem.h"

namespace {

constexpr UINT TickInterval = 40;
constexpr UINT PollInterval = 100;

// The caption without its first "&".
std::string PlainCaption(std::string caption) {
  size_t amp = caption.find('&');
  // Erasing at npos would throw, so a caption without the mark is left as it is.
  if (amp != std::string::npos)
    caption.erase(amp, 1);
  return caption;
}

// How far from a strip panel's right edge its scale column may start.
constexpr int ScaleGap = 8;

// A scale's caption as a number ("+18", "-10", "0"); false for the others
// ("dB").
bool ScaleNumber(const std::string& caption, double& value) {
  // Without this test an empty caption would pass as 0, since strtod would stop at its start,
  // which is also its end.
  if (caption.empty())
    return false;
  char* end = nullptr;
  value = std::strtod(caption.c_str(), &end);
  // The whole caption has to be consumed: "+18" gives 18, while "dB" stops at its first character
  // and is refused.
  return end == caption.c_str() + caption.size();
}

} // namespace

// The clamp keeps channel numbers within 0 to 15, the range of the driver's 16 handles.
TMixerWindow::TMixerWindow(TComponent* AOwner, int cardCount, TOwnerHooks hooks,
                           std::unique_ptr<TMixerDriver> driver)
    : TForm(AOwner), FCardCount(std::clamp(cardCount, 0, 4)), FHooks(std::move(hooks)),
      FDriver(std::move(driver)), FLayout(this, LayoutFileName) {
  SetMessageHandler(UM_METER_TICK, [this](TMessage& m) { TickMeters(m); });
  SetMessageHandler(UM_PEAK_POLL, [this](TMessage& m) {
    PollPeaks();
    m.Result = 1;
  });
  SetMessageHandler(WM_GETMINMAXINFO, [this](TMessage& m) { WMGetMinMaxInfo(m); });
  SetMessageHandler(WM_SYSCOMMAND, [this](TMessage& m) { WMSysCommand(m); });
}

TMixerWindow::~TMixerWindow() {
  // Covers a window destroyed without CloseMixer; after one, the clock has already been left and
  // this does nothing.
  StopTimers();
}

// Creation.

void TMixerWindow::CloneStrip(TControl*& copy, int cloneCard) {
  if (auto* meter = dynamic_cast<TLevelMeter*>(copy)) {
    // The design's card has Tags 0 to 3, so copies count on from 4. The order of cloning therefore
    // decides which channel a meter shows.
    meter->SetTag(FMeterTag++);
  } else if (auto* link = dynamic_cast<TCheckBox*>(copy)) {
    // The counter starts at 2 for the design's two boxes; the first copy makes it 3 and is named
    // chkLink56, after channels 5 and 6.
    ++FLinkCounter;
    link->SetName("chkLink" + std::to_string(2 * FLinkCounter - 1) +
                  std::to_string(2 * FLinkCounter));
  } else if (auto* panel = dynamic_cast<TPanel*>(copy); panel && panel->Tag() == 0) {
    // A panel whose Tag is not 0 keeps it. The Tag set here is what the mute and hint code later
    // takes as the card.
    panel->SetTag(cloneCard);
  }
}

void TMixerWindow::CloneCards(const std::vector<TPanel*>& stripPanels, const TCloneRule& rule) {
  for (int cloneCard = 1; cloneCard < FCardCount; ++cloneCard) {
    // Copies for card 1 lie 162 pixels to the right, those for card 2 324, while each panel grows
    // by 162 per pass.
    int offset = cloneCard * CardStripWidth;
    for (TPanel* panel : stripPanels) {
      panel->SetWidth(panel->Width() + CardStripWidth);
      CloneComponents(panel, panel, offset, 0,
                      [this, &rule, cloneCard](const TControl* original, TControl*& copy) {
                        // An empty rule leaves each copy to CloneStrip.
                        if (!rule || !rule(original, copy, cloneCard))
                          CloneStrip(copy, cloneCard);
                      });
    }
    Parts.Numbers->SetWidth(Parts.Numbers->Width() + CardStripWidth);
    CloneComponents(Parts.Numbers, Parts.Numbers, offset, 0,
                    [this](const TControl*, TControl*& copy) {
                      if (auto* label = dynamic_cast<TLabel*>(copy)) {
                        // Labels count from 1, unlike the meters' Tags: the first copy becomes 5.
                        label->SetTag(++FNumberLabel);
                        label->SetCaption(std::to_string(FNumberLabel));
                      }
                    });
  }
}

int TMixerWindow::PairCount() const {
  return 2 * FCardCount;
}

std::vector<TSlider*> TMixerWindow::Faders() const {
  std::vector<TSlider*> faders;
  // The result is in component order, which need not be channel order, so callers go by Number.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* fader = dynamic_cast<TSlider*>(Components(i)))
      faders.push_back(fader);
  return faders;
}

void TMixerWindow::LinkFaders() {
  for (TSlider* fader : Faders()) {
    TWinControl* strip = fader->Parent();
    for (int i = 0; strip && i < strip->ControlCount(); ++i) {
      auto* box = dynamic_cast<TCheckBox*>(strip->Controls(i));
      if (!box)
        continue;
      // The first check box found in the strip serves all its faders.
      fader->LinkCheck = box;
      // Number counts from 0, so the odd one is the right fader and its Number equals the left
      // one's printed number: Number 3 gives "3-4". The hint is thus written once per pair.
      if (fader->Number % 2 == 1)
        box->SetHint("Verbinde/Trenne Fader " + std::to_string(fader->Number) + "-" +
                     std::to_string(fader->Number + 1));
      break;
    }
  }
}

void TMixerWindow::BuildHints() {
  // Needs the strips' card Tags: on card 1 the button with Tag 2 is channel 1 * 4 + 2 + 1 = 7.
  for (int i = 0; i < Parts.Sliders->ControlCount(); ++i) {
    auto* strip = dynamic_cast<TPanel*>(Parts.Sliders->Controls(i));
    for (int j = 0; strip && j < strip->ControlCount(); ++j)
      if (auto* mute = dynamic_cast<TSpeedButton*>(strip->Controls(j)))
        mute->SetHint("Stummschaltung Kanal " + std::to_string(strip->Tag() * 4 + mute->Tag() + 1) +
                      " An/Aus");
  }
  for (int i = 0; i < Parts.Checks->ControlCount(); ++i)
    if (auto* box = dynamic_cast<TCustomCheckBox*>(Parts.Checks->Controls(i)))
      box->SetHint("Zeige/Verdecke " + PlainCaption(box->Caption()) + " Bereich");
}

void TMixerWindow::CollectMeters() {
  Meters.clear();
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* meter = dynamic_cast<TLevelMeter*>(Components(i));
    if (!meter || meter->Tag() < 0)
      continue;
    // Meters may arrive in any order; gaps stay null, so users of the list test each entry. For a
    // repeated Tag the later meter wins.
    if (size_t(meter->Tag()) >= Meters.size())
      Meters.resize(size_t(meter->Tag()) + 1, nullptr);
    Meters[size_t(meter->Tag())] = meter;
  }
}

void TMixerWindow::PrepareForKeyboard() {
  Parts.Ground->SetTabOrder(0);
  for (TSlider* fader : Faders())
    fader->SetAccessibleName("Fader Kanal " + std::to_string(fader->Number + 1));
  for (TLevelMeter* meter : Meters)
    if (meter)
      meter->SetAccessibleName("Level Meter Kanal " + std::to_string(meter->Tag() + 1));
  // The scales, ticks, brackets and channel numbers only draw: the faders
  // and meters say what they mean.
  for (TPanel* section : {Parts.Meters, Parts.Sliders, Parts.Numbers})
    HideLabels(section);
  ReadFaderScales();
}

void TMixerWindow::HideLabels(TWinControl* container) {
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* c = container->Controls(i);
    if (dynamic_cast<TCustomLabel*>(c))
      c->SetAccessibleHidden(true);
    else if (auto* inner = dynamic_cast<TWinControl*>(c))
      HideLabels(inner);
  }
}

void TMixerWindow::ReadFaderScales() {
  TPanel* section = Parts.Sliders;
  for (TSlider* fader : Faders()) {
    // Label and strip positions can be compared only when both lie directly in the section, hence
    // the parent test.
    TWinControl* strip = fader->Parent();
    if (!strip || strip->Parent() != section)
      continue;
    // A mark is the label's middle measured from the strip's top: a label at 30 with height 12
    // beside a strip at 10 gives 36 - 10 = 26.
    std::vector<TScaleMark> marks;
    for (int i = 0; i < section->ControlCount(); ++i) {
      auto* label = dynamic_cast<TCustomLabel*>(section->Controls(i));
      double level = 0;
      if (label && std::abs(label->Left() - (strip->Left() + strip->Width())) <= ScaleGap &&
          ScaleNumber(label->Caption(), level))
        marks.push_back({label->Top() + label->Height() / 2 - strip->Top(), level});
    }
    fader->SetScale(std::move(marks), "dB");
  }
}

void TMixerWindow::FollowActivation() {
  OnActivate = FHooks.ActiveChanged;
  OnDeactivate = OnActivate;
}

TForm* TMixerWindow::AboutBox() const {
  return FHooks.AboutBox ? FHooks.AboutBox() : nullptr;
}

// Faders, links and mutes.

void TMixerWindow::SliderChange(TObject* Sender) {
  auto* moved = dynamic_cast<TSlider*>(Sender);
  if (!UpdatesEnabled || !moved || !moved->Parent())
    return;
  // Moving the partner raises its own change event; with UpdatesEnabled false that call returns at
  // once, and the pair is sent a single time.
  TProgramChanges own(*this);
  TWinControl* strip = moved->Parent();
  if (moved->LinkCheck && moved->LinkCheck->Checked())
    for (int i = 0; i < strip->ControlCount(); ++i)
      if (auto* fader = dynamic_cast<TSlider*>(strip->Controls(i)); fader && fader != moved)
        fader->SetPosition(moved->Position());
  // The faders of the strip in their order: the left one ends in the low
  // half, the right one in the high half.
  uint32_t word = 0;
  // Each fader pushes the previous half down. Halves 0x0A00 and 0x1400 give 0x0A000000, then
  // 0x14000A00. This relies on two faders per strip, the left one first among its controls.
  for (int i = 0; i < strip->ControlCount(); ++i)
    if (auto* fader = dynamic_cast<TSlider*>(strip->Controls(i)))
      word = (word >> 16) | (Driver().FaderHalf(fader->Position()) & 0xFFFF) << 16;
  Driver().SendFaderWord(moved->Number, word);
}

void TMixerWindow::chkLinkClick(TObject* Sender) {
  auto* box = dynamic_cast<TCheckBox*>(Sender);
  if (!box || !box->Checked() || !box->Parent())
    return;
  // The right fader takes the left one's place; its change sends the pair.
  TWinControl* strip = box->Parent();
  // No TProgramChanges here: SliderChange must see the right fader's move as a user's, or nothing
  // would be sent.
  TSlider* first = nullptr;
  for (int i = 0; i < strip->ControlCount(); ++i) {
    auto* fader = dynamic_cast<TSlider*>(strip->Controls(i));
    if (!fader)
      continue;
    if (!first)
      first = fader;
    else
      fader->SetPosition(first->Position());
  }
}

void TMixerWindow::btnMuteClick(TObject* Sender) {
  auto* button = dynamic_cast<TSpeedButton*>(Sender);
  if (!button || !button->Parent())
    return;
  TWinControl* strip = button->Parent();
  int card = int(strip->Tag());
  // Button Tags count within the card, so Tags 2 and 3 are pair 1.
  int pair = int(button->Tag() / 2);
  uint32_t word = 0;
  // Both halves are rebuilt from the buttons, as the driver takes the pair as one word. On card 1
  // with only Tag 3 down, slot 3 gets 0xFFFF0000. The strip is taken to hold one pair's buttons.
  for (int i = 0; i < strip->ControlCount(); ++i) {
    auto* mute = dynamic_cast<TSpeedButton*>(strip->Controls(i));
    if (!mute)
      continue;
    uint32_t half = mute->Down() ? 0xFFFF : 0;
    if (mute->Tag() % 2 == 0)
      word = (word & 0xFFFF0000) | half;
    else
      word = (word & 0xFFFF) | half << 16;
  }
  Driver().SendMuteWord(2 * card + pair, word);
}

void TMixerWindow::RefreshSliders() {
  TProgramChanges own(*this);
  for (TSlider* fader : Faders()) {
    int value;
    // The range test comes first, so the driver is not asked about a channel beyond the shown
    // cards. A fader without an answer keeps its position.
    if (fader->Number < 0 || fader->Number >= 2 * PairCount() ||
        !Driver().ReadFader(fader->Number, value))
      continue;
    // A value outside the fader's range shows at the nearest end.
    fader->SetPosition(std::clamp(value, fader->Min(), fader->Max()));
  }
}

std::vector<TPanel*> TMixerWindow::SliderStrips(int card) const {
  std::vector<TPanel*> strips;
  for (int i = 0; i < Parts.Sliders->ControlCount(); ++i)
    if (auto* strip = dynamic_cast<TPanel*>(Parts.Sliders->Controls(i));
        strip && strip->Tag() == card)
      strips.push_back(strip);
  return strips;
}

void TMixerWindow::SetMuteButtons(int card, int pair, uint32_t word) {
  // A nonzero half counts as muted, not just the 0xFFFF that btnMuteClick sends.
  for (TPanel* strip : SliderStrips(card))
    for (int i = 0; i < strip->ControlCount(); ++i)
      if (auto* mute = dynamic_cast<TSpeedButton*>(strip->Controls(i));
          mute && mute->Tag() / 2 == pair)
        mute->SetDown(mute->Tag() % 2 == 0 ? (word & 0xFFFF) != 0 : (word >> 16) != 0);
}

// Showing and closing.

bool TMixerWindow::ReadMute(int card, int pair) {
  uint32_t word;
  if (!Driver().ReadMuteWord(2 * card + pair, word))
    return false;
  SetMuteButtons(card, pair, word);
  return true;
}

void TMixerWindow::ShowMixer() {
  // The mutes decide whether the driver can be read at all.
  Driver().ClearMuteAnswer();
  // Slot 5 is card 2, pair 1. The first failure ends the showing before the layout is loaded or
  // metering starts; pairs read before it have their buttons set.
  for (int slot = 0; slot < PairCount(); ++slot)
    if (!ReadMute(slot / 2, slot % 2)) {
      FReady = false;
      return;
    }
  // Comes before the test of the meter section below, since the layout can change what is visible.
  FLayout.Load();
  ApplyHints(ShowHint());
  if (DriverFound)
    RefreshSliders();
  if (Parts.Meters->Visible())
    StartMeters();
  FinishShowing();
}

void TMixerWindow::ApplyHints(bool show) {
  SetShowHint(show);
  // Controls without a hint text are passed over, so hints have to be built before this runs.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* control = dynamic_cast<TControl*>(Components(i)); control && !control->Hint().empty())
      control->SetShowHint(show);
  UpdateSysMenuItem(this);
}

void TMixerWindow::FinishShowing() {
  if (!Parts.Checks->Visible()) {
    Parts.Checks->SetVisible(true);
    ToggleChecks();
  }
  SystemMenu = AddSysMenuItems(Parts.Checks, AboutBox(), false);
}

void TMixerWindow::CloseMixer() {
  // The owner hears of the closing last, after the layout is saved and metering has stopped.
  FLayout.Save();
  StopMeters();
  if (FHooks.Closed)
    FHooks.Closed(this);
}

// Metering.

void TMixerWindow::StartMeters() {
  // The clock is joined only once the driver meters, so a refused start leaves no polling behind.
  if (Driver().StartMeters())
    StartTimers();
}

void TMixerWindow::StopMeters() {
  // Reverse of the start: the clock is left before the driver stops supplying peaks.
  StopTimers();
  Driver().StopMeters();
}

void TMixerWindow::StartTimers() {
  if (FClockWindow)
    return;
  // Doubles as the flag that the clock is joined, and keeps the handle used, so that StopTimers
  // leaves with the same one.
  FClockWindow = Handle();
  JoinMeterClock(FClockWindow, TickInterval, PollInterval);
}

void TMixerWindow::StopTimers() {
  if (!FClockWindow)
    return;
  LeaveMeterClock(FClockWindow);
  FClockWindow = HWND(0);
}

// A pair whose peaks cannot be read keeps its display until the next poll.
void TMixerWindow::PollPeaks() {
  for (int slot = 0; slot < PairCount(); ++slot) {
    int32_t peaks[2];
    if (!Driver().ReadPeaks(slot, peaks[0], peaks[1]))
      continue;
    // Slot 3 feeds meters 6 and 7. The list can be shorter than the channels or have gaps, hence
    // both tests.
    for (int side = 0; side < 2; ++side)
      if (size_t(2 * slot + side) < Meters.size() && Meters[size_t(2 * slot + side)])
        Meters[size_t(2 * slot + side)]->SetLevel(peaks[side]);
  }
}

void TMixerWindow::TickMeters(TMessage& Message) {
  // Perform hands the tick to each meter directly, without the message queue, and WParam goes
  // along unchanged.
  for (TLevelMeter* meter : Meters)
    if (meter)
      meter->Perform(UM_METER_TICK, Message.WParam, 0);
  Message.Result = 1;
}
