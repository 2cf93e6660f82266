#include "manager/mixer/mixwin.h"

#include <algorithm>
#include <cstring>

#include "manager/controls/formutils.h"
#include "manager/controls/meterclock.h"
#include "manager/controls/usermsgs.h"
#include "manager/driver/devices.h"
#include "platform/win/wow32.h"
#include "platform/winmm/mmsystem.h"

namespace {

constexpr WORD GMEM_FIXED_ZEROINIT = 0x40;
constexpr UINT TickInterval = 40;
constexpr UINT PollInterval = 100;
// The window's width beside its strips: margins and frame; the narrowest
// it may be.
constexpr int FrameWidth = 27;
constexpr int MinTrackWidth = 112;

// The caption without its first "&".
std::string PlainCaption(std::string caption) {
  size_t amp = caption.find('&');
  if (amp != std::string::npos)
    caption.erase(amp, 1);
  return caption;
}

} // namespace

TShared16::TShared16(uint32_t size) : FSize(size) {
  FAddress = WOWGlobalAllocLock16(GMEM_FIXED_ZEROINIT, size, nullptr);
  if (FAddress)
    FFlat = WOWGetVDMPointerFix(FAddress, size, TRUE);
}

TShared16::~TShared16() {
  if (FFlat)
    WOWGetVDMPointerUnfix(FAddress);
  if (FAddress)
    WOWGlobalUnlockFree16(FAddress);
}

uint32_t TShared16::Word() const {
  uint32_t word = 0;
  if (FFlat && FSize >= 4)
    std::memcpy(&word, FFlat, 4);
  return word;
}

void TShared16::SetWords(uint16_t low, uint16_t high) {
  if (FFlat && FSize >= 4) {
    uint32_t word = uint32_t(low) | uint32_t(high) << 16;
    std::memcpy(FFlat, &word, 4);
  }
}

int32_t TShared16::Int(int index) const {
  int32_t value = 0;
  if (FFlat && uint32_t(index + 1) * 4 <= FSize)
    std::memcpy(&value, static_cast<const char*>(FFlat) + 4 * index, 4);
  return value;
}

TMixerWindow::TMixerWindow(TComponent* AOwner, int cardCount, TOwnerHooks hooks)
    : TForm(AOwner), FCardCount(std::clamp(cardCount, 0, 4)), FHooks(std::move(hooks)),
      FLayout(this, LayoutFileName) {
  SetMessageHandler(UM_METER_TICK, [this](TMessage& m) { TickMeters(m); });
  SetMessageHandler(UM_PEAK_POLL, [this](TMessage& m) {
    PollPeaks();
    m.Result = 1;
  });
  SetMessageHandler(WM_GETMINMAXINFO, [this](TMessage& m) { WMGetMinMaxInfo(m); });
  SetMessageHandler(WM_SYSCOMMAND, [this](TMessage& m) { WMSysCommand(m); });
}

TMixerWindow::~TMixerWindow() {
  StopTimers();
}

// Creation.

void TMixerWindow::CloneStrip(TControl*& copy, int cloneCard) {
  if (auto* meter = dynamic_cast<TLevelMeter*>(copy)) {
    meter->SetTag(FMeterTag++);
  } else if (auto* link = dynamic_cast<TCheckBox*>(copy)) {
    ++FLinkCounter;
    link->SetName("chkLink" + std::to_string(2 * FLinkCounter - 1) +
                  std::to_string(2 * FLinkCounter));
  } else if (auto* panel = dynamic_cast<TPanel*>(copy); panel && panel->Tag() == 0) {
    panel->SetTag(cloneCard);
  }
}

void TMixerWindow::CloneCards(const std::vector<TPanel*>& stripPanels) {
  for (int cloneCard = 1; cloneCard < FCardCount; ++cloneCard) {
    int offset = cloneCard * CardStripWidth;
    for (TPanel* panel : stripPanels) {
      panel->SetWidth(panel->Width() + CardStripWidth);
      CloneComponents(panel, panel, offset, 0, [this, cloneCard](const TControl*, TControl*& copy) {
        CloneStrip(copy, cloneCard);
      });
    }
    Parts.Numbers->SetWidth(Parts.Numbers->Width() + CardStripWidth);
    CloneComponents(Parts.Numbers, Parts.Numbers, offset, 0,
                    [this](const TControl*, TControl*& copy) {
                      if (auto* label = dynamic_cast<TLabel*>(copy)) {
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
      fader->LinkCheck = box;
      if (fader->Number % 2 == 1)
        box->SetHint("Verbinde/Trenne Fader " + std::to_string(fader->Number) + "-" +
                     std::to_string(fader->Number + 1));
      break;
    }
  }
}

void TMixerWindow::BuildHints() {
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
  TProgramChanges own(*this);
  TWinControl* strip = moved->Parent();
  if (moved->LinkCheck && moved->LinkCheck->Checked())
    for (int i = 0; i < strip->ControlCount(); ++i)
      if (auto* fader = dynamic_cast<TSlider*>(strip->Controls(i)); fader && fader != moved)
        fader->SetPosition(moved->Position());
  // The faders of the strip in their order: the left one ends in the low
  // half, the right one in the high half.
  uint32_t word = 0;
  for (int i = 0; i < strip->ControlCount(); ++i)
    if (auto* fader = dynamic_cast<TSlider*>(strip->Controls(i)))
      word = (word >> 16) | (FaderHalf(fader->Position()) & 0xFFFF) << 16;
  SendFaderWord(moved->Number, word);
}

void TMixerWindow::chkLinkClick(TObject* Sender) {
  auto* box = dynamic_cast<TCheckBox*>(Sender);
  if (!box || !box->Checked() || !box->Parent())
    return;
  // The right fader takes the left one's place; its change sends the pair.
  TWinControl* strip = box->Parent();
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
  int pair = int(button->Tag() / 2);
  uint32_t word = 0;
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
  SendMuteWord(card, pair, word);
}

void TMixerWindow::RefreshSliders() {
  TProgramChanges own(*this);
  for (TSlider* fader : Faders()) {
    int value;
    if (fader->Number < 0 || fader->Number >= 2 * PairCount() ||
        !ReadFaderValue(fader->Number, value))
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
  for (TPanel* strip : SliderStrips(card))
    for (int i = 0; i < strip->ControlCount(); ++i)
      if (auto* mute = dynamic_cast<TSpeedButton*>(strip->Controls(i));
          mute && mute->Tag() / 2 == pair)
        mute->SetDown(mute->Tag() % 2 == 0 ? (word & 0xFFFF) != 0 : (word >> 16) != 0);
}

// Showing and closing.

bool TMixerWindow::ReadMute(int card, int pair) {
  if (RequestMuteWord(card, pair) != MMSYSERR_NOERROR)
    return false;
  SetMuteButtons(card, pair, MuteBuffer->Word());
  return true;
}

void TMixerWindow::ShowMixer() {
  // The mutes decide whether the driver can be read at all.
  MuteBuffer->SetWords(0, 0xFFFF);
  for (int slot = 0; slot < PairCount(); ++slot)
    if (!ReadMute(slot / 2, slot % 2)) {
      FReady = false;
      return;
    }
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
  FLayout.Save();
  StopMeters();
  if (FHooks.Closed)
    FHooks.Closed(this);
}

// Metering.

void TMixerWindow::StartTimers() {
  if (FClockWindow)
    return;
  FClockWindow = Handle();
  JoinMeterClock(FClockWindow, TickInterval, PollInterval);
}

void TMixerWindow::StopTimers() {
  if (!FClockWindow)
    return;
  LeaveMeterClock(FClockWindow);
  FClockWindow = HWND(0);
}

void TMixerWindow::TickMeters(TMessage& Message) {
  for (TLevelMeter* meter : Meters)
    if (meter)
      meter->Perform(UM_METER_TICK, Message.WParam, 0);
  Message.Result = 1;
}

// Sections and the window's size.

bool TMixerWindow::AnySectionVisible() const {
  return Parts.Meters->Visible() || Parts.Sliders->Visible();
}

void TMixerWindow::Grow(int by) {
  // The limits first: the window's height follows them.
  FTrackedHeight += by;
  SetHeight(Height() + by);
}

void TMixerWindow::ShowSection(const std::vector<TControl*>& parts, bool show,
                               const std::vector<TControl*>& below, int moveBy, int growBy) {
  if (show) {
    if (!Parts.Ground->Visible()) {
      Parts.Ground->SetVisible(true);
      Grow(Parts.Ground->Height());
      if (!Parts.Checks->Visible())
        Parts.Ground->SetAlign(alClient);
    }
    for (TControl* part : parts)
      part->SetVisible(true);
    for (TControl* c : below)
      c->SetTop(c->Top() + moveBy);
    Parts.Ground->SetHeight(Parts.Ground->Height() + growBy);
    Grow(growBy);
  } else {
    for (TControl* part : parts)
      part->SetVisible(false);
    for (TControl* c : below)
      c->SetTop(c->Top() - moveBy);
    Parts.Ground->SetHeight(Parts.Ground->Height() - growBy);
    Grow(-growBy);
    if (!AnySectionVisible()) {
      Parts.Ground->SetAlign(alTop);
      Parts.Ground->SetVisible(false);
      Grow(-Parts.Ground->Height());
    }
  }
}

void TMixerWindow::MeterSectionClick(TCustomCheckBox* box) {
  UpdateSysMenuItem(box);
  int height = Parts.Meters->Height();
  if (box->Checked()) {
    ShowSection({Parts.Meters}, true, {Parts.Sliders, Parts.Numbers}, height, height);
    StartMeters();
  } else {
    StopMeters();
    ShowSection({Parts.Meters}, false, {Parts.Sliders, Parts.Numbers}, height, height);
  }
}

void TMixerWindow::FaderSectionClick(TCustomCheckBox* box) {
  UpdateSysMenuItem(box);
  int height = Parts.Sliders->Height();
  ShowSection({Parts.Sliders}, box->Checked(), {Parts.Numbers}, height, height);
}

void TMixerWindow::ToggleChecks() {
  if (Parts.Checks->Visible()) {
    Parts.Checks->SetVisible(false);
    Grow(-Parts.Checks->Height());
    Parts.Checks->SetAlign(alNone);
    if (Parts.Ground->Visible())
      Parts.Ground->SetAlign(alClient);
  } else {
    Parts.Ground->SetAlign(alTop);
    Grow(Parts.Checks->Height());
    Parts.Checks->SetAlign(alClient);
    Parts.Checks->SetVisible(true);
  }
  UpdateSysMenuItem(Parts.Checks);
}

void TMixerWindow::WMGetMinMaxInfo(TMessage& Message) {
  if (!FReady)
    return;
  auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  int width = FCardCount * CardStripWidth + FrameWidth;
  info->ptMaxSize = {width, FTrackedHeight};
  info->ptMaxPosition = {0, 0};
  info->ptMinTrackSize = {MinTrackWidth, FTrackedHeight};
  info->ptMaxTrackSize = {width, FTrackedHeight};
}

void TMixerWindow::WMSysCommand(TMessage& Message) {
  DefaultHandler(Message);
  UINT command = UINT(Message.WParam) & 0xFFF0;
  if (!command)
    return;
  for (int i = 0; i < Parts.Checks->ControlCount(); ++i)
    if (auto* box = dynamic_cast<TCustomCheckBox*>(Parts.Checks->Controls(i));
        box && command == SysMenuCommand(box)) {
      box->SetChecked(!box->Checked());
      return;
    }
  if (command == SysMenuCommand(Parts.Checks))
    ToggleChecks();
  else if (command == SysMenuCommand(this))
    ApplyHints(!ShowHint());
  else if (TForm* about = AboutBox(); about && command == SysMenuCommand(about))
    about->ShowModal();
}
