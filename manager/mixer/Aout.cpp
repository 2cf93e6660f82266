#include "manager/mixer/Aout.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "manager/controls/designs.h"
#include "manager/controls/formutils.h"
#include "manager/controls/usermsgs.h"
#include "manager/driver/devices.h"
#include "manager/driver/drvmsgs.h"
#include "platform/win/wow32.h"

namespace {

// The routing buttons tell their kind by their number of glyphs.
constexpr int SourceButton = 1;
constexpr int OnRecButton = 2;
constexpr int OnPunchButton = 3;

// The fonts of pressed routing buttons.
constexpr TColor RouteLive = 0x0000A8;    // dark red: armed, and live now
constexpr TColor RouteOnRec = 0x0000FF;   // red: waits for recording
constexpr TColor RouteOnPunch = 0x800080; // purple: waits for punch-in
constexpr TColor RouteAlways = 0xFF0000;  // blue: the input plays always
constexpr uint32_t NoMonitoring = 0xFFFF0000;

int RouteKind(const TSpeedButton* button) {
  return button->NumGlyphs();
}

// Whether the pair's meters show the monitored input: it plays on the
// output directly, not armed for a condition that does not hold now.
bool MetersInput(uint32_t word) {
  MonitorWord m = MonitorWord::FromWord(word);
  return m.Source >= 0 && m.OnRec == 0 && m.OnPunch == 0;
}

std::vector<TSpeedButton*> SpeedButtonsOf(const TWinControl* panel) {
  std::vector<TSpeedButton*> buttons;
  for (int i = 0; panel && i < panel->ControlCount(); ++i)
    if (auto* button = dynamic_cast<TSpeedButton*>(panel->Controls(i)))
      buttons.push_back(button);
  return buttons;
}

// The 16:16 address of record slot of a block of eight notification
// records.
uint32_t NoteAddress(const TShared16& notes, int slot) {
  return notes.Address() + uint32_t(slot * sizeof(NotifyRecord));
}

// The pair a notification's parameter names, or -1 for none of the
// window's.
int SlotOfParam(LPARAM param, int pairCount) {
  int card = int(uint32_t(param) >> 16), pair = int(param & 0xFFFF);
  int slot = 2 * card + pair;
  return pair < 2 && slot < pairCount ? slot : -1;
}

// Sets a button as the driver's routing says and runs its handler, as a
// click would.
void Press(TSpeedButton* button, bool down) {
  button->SetDown(down);
  if (button->OnClick)
    button->OnClick(button);
}

} // namespace

TfrmAnalogOut::TfrmAnalogOut(TComponent* AOwner, int cardCount, TOwnerHooks hooks)
    : TMixerWindow(AOwner, cardCount, std::move(hooks)) {
  FMonitor.fill(NoMonitoring);
  ReadWindowDesign(this);
  Parts = {pnGround, pnMeters, pnSliders, pnNumbers, pnChecks};
  SetMessageHandler(UM_VOLUME_CHANGED, [this](TMessage& m) { UMVolumeChanged(m); });
  SetMessageHandler(UM_MUTE_CHANGED, [this](TMessage& m) { UMMuteChanged(m); });
  SetMessageHandler(UM_MONITOR_CHANGED, [this](TMessage& m) { UMMonitorChanged(m); });
  SetMessageHandler(UM_RECORD_EVENT, [this](TMessage& m) { UMRecordEvent(m); });
}

void TfrmAnalogOut::FormCreate(TObject*) {
  SetIcon(FHooks.Icon);
  // A handle that cannot be opened ends the creation silently: the window
  // stays not ready.
  OpenControlHandles(Handle(), true, 0, 3, 0, FCardCount - 1, FOutHandles.data());
  FTrackedHeight = Height();
  CloneCards({pnPlaybackSel, pnMeters, pnSliders});
  LinkFaders();
  FVolumeBuffer = std::make_unique<TShared16>(4);
  FPeakBuffer = std::make_unique<TShared16>(8);
  FMonitorBuffer = std::make_unique<TShared16>(4);
  MuteBuffer = std::make_unique<TShared16>(4);
  FRecordNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FVolumeNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FMuteNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  FMonitorNotes = std::make_unique<TShared16>(8 * sizeof(NotifyRecord));
  CollectMeters();
  BuildHints();
  PrepareForKeyboard();
  FReady = FVolumeBuffer->Valid() && FPeakBuffer->Valid() && FMonitorBuffer->Valid() &&
           MuteBuffer->Valid() && FRecordNotes->Valid() && FVolumeNotes->Valid() &&
           FMuteNotes->Valid() && FMonitorNotes->Valid();
  if (!FReady)
    return;
  RegisterOutputNotes();
  FollowActivation();
}

void TfrmAnalogOut::FormShow(TObject*) {
  if (!FReady)
    return;
  UpdatesEnabled = true;
  if (!ReadRoutes()) {
    FReady = false;
    return;
  }
  ShowMixer();
}

void TfrmAnalogOut::FormClose(TObject*, TCloseAction&) {
  RemoveRecordNotes();
  CloseMixer();
}

void TfrmAnalogOut::FormDestroy(TObject*) {
  StopMeters();
  RemoveOutputNotes();
  CloseControlHandles(false, 2 * PairCount(), FInHandles.data());
  CloseControlHandles(true, 2 * PairCount(), FOutHandles.data());
  FVolumeBuffer.reset();
  FPeakBuffer.reset();
  FMonitorBuffer.reset();
  MuteBuffer.reset();
  FRecordNotes.reset();
  FVolumeNotes.reset();
  FMuteNotes.reset();
  FMonitorNotes.reset();
}

void TfrmAnalogOut::CloneStrip(TControl*& copy, int cloneCard) {
  auto* label = dynamic_cast<TLabel*>(copy);
  if (dynamic_cast<TBevel*>(copy) || (label && label->Caption() == "Monitoring")) {
    copy->Free();
    copy = nullptr;
  } else if (auto* fader = dynamic_cast<TSlider*>(copy)) {
    fader->Number += cloneCard * 4;
  } else if (auto* source = dynamic_cast<TSpeedButton*>(copy);
             source && source->Caption().find("IN") != std::string::npos) {
    int first = 4 * cloneCard + 2 * int(source->Tag()) + 1;
    source->SetCaption("IN " + std::to_string(first) + "-" + std::to_string(first + 1));
  } else {
    TMixerWindow::CloneStrip(copy, cloneCard);
  }
}

// Volumes and mutes.

uint32_t TfrmAnalogOut::FaderHalf(int position) const {
  return uint32_t(position) << 9;
}

void TfrmAnalogOut::SendFaderWord(int channel, uint32_t word) {
  if (channel >= 0 && channel < 2 * PairCount())
    waveOutMessage(HWAVEOUT(FOutHandles[size_t(channel)]), WODM_SETVOLUME, word, 0);
}

bool TfrmAnalogOut::ReadFaderValue(int channel, int& value) {
  if (waveOutMessage(HWAVEOUT(FOutHandles[size_t(channel)]), WODM_GETVOLUME,
                     FVolumeBuffer->Address(), 0) != MMSYSERR_NOERROR)
    return false;
  value = VolumeOf(FVolumeBuffer->Word(), channel % 2 == 1);
  return true;
}

void TfrmAnalogOut::SendMuteWord(int card, int pair, uint32_t word) {
  int slot = 2 * card + pair;
  if (slot >= 0 && slot < PairCount())
    waveOutMessage(OutPair(slot), CTL_OUT_SET_MUTE, word, 0);
}

MMRESULT TfrmAnalogOut::RequestMuteWord(int card, int pair) {
  return waveOutMessage(OutPair(2 * card + pair), CTL_OUT_GET_MUTE, MuteBuffer->Address(), 0);
}

// The driver's notifications. The parameter of an output notification names
// the pair as (c shl 16) or p; that of a record notification names the pair
// slot, which cannot outlive the window the way a control's address could.

void TfrmAnalogOut::FillNote(TShared16& notes, int slot, uint16_t mask, UINT message,
                             uint32_t param) {
  NotifyRecord note{mask, WOWHandle16(uint32_t(Handle()), WOW_TYPE_HWND), uint16_t(message), param,
                    0};
  std::memcpy(static_cast<char*>(notes.Flat()) + slot * sizeof(NotifyRecord), &note,
              sizeof(NotifyRecord));
}

void TfrmAnalogOut::RegisterOutputNotes() {
  for (int slot = 0; slot < PairCount(); ++slot) {
    uint32_t param = uint32_t(slot / 2) << 16 | uint32_t(slot % 2);
    for (auto [notes, mask, message] :
         {std::tuple{FVolumeNotes.get(), NOTIFY_VOLUME, UM_VOLUME_CHANGED},
          std::tuple{FMuteNotes.get(), NOTIFY_MUTE, UM_MUTE_CHANGED},
          std::tuple{FMonitorNotes.get(), NOTIFY_MONITOR, UM_MONITOR_CHANGED}}) {
      FillNote(*notes, slot, mask, message, param);
      waveOutMessage(OutPair(slot), CTL_OUT_NOTIFY_ON, NoteAddress(*notes, slot), 0);
    }
  }
}

void TfrmAnalogOut::RemoveOutputNotes() {
  for (int slot = 0; slot < PairCount(); ++slot)
    for (TShared16* notes : {FVolumeNotes.get(), FMuteNotes.get(), FMonitorNotes.get()})
      if (notes && notes->Valid() && OutPair(slot))
        waveOutMessage(OutPair(slot), CTL_OUT_NOTIFY_OFF, NoteAddress(*notes, slot), 0);
}

void TfrmAnalogOut::RemoveRecordNotes() {
  for (int slot = 0; slot < PairCount(); ++slot)
    if (FRecordNotes && FRecordNotes->Valid() && InPair(slot))
      waveInMessage(InPair(slot), CTL_IN_NOTIFY_OFF, NoteAddress(*FRecordNotes, slot), 0);
}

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
  if (slot >= 0)
    ReadRoute(slot / 2, slot % 2);
}

// A record event of the input an armed pair monitors: the routing goes
// live while the input records (or punches in) and waits again after. The
// driver switches the routing itself; the window only follows with its
// meters and colours, and sends nothing.
void TfrmAnalogOut::UMRecordEvent(TMessage& Message) {
  LPARAM slotParam = Message.LParam;
  if (slotParam < 0 || slotParam >= PairCount())
    return;
  int slot = int(slotParam);
  WPARAM bits = Message.WParam;
  if (bits & RECORD_IGNORE)
    return;
  struct TNotification {
    bool& Flag;
    explicit TNotification(bool& flag) : Flag(flag) { Flag = true; }
    ~TNotification() { Flag = false; }
  } notification(FInNotification);
  TMonitorMode& mode = FModes[size_t(slot)];
  MonitorWord word = MonitorWord::FromWord(FMonitor[size_t(slot)]);
  if (mode.OnRec || mode.RecActive) {
    mode.RecActive = (bits & RECORD_RECORDING) != 0;
    word.OnRec = mode.RecActive ? 0 : 1;
    ApplyRoute(slot / 2, slot % 2, word.Word());
  } else if (mode.OnPunch || mode.PunchActive) {
    mode.PunchActive = (bits & RECORD_PUNCHING) != 0;
    word.OnPunch = mode.PunchActive ? 0 : 1;
    ApplyRoute(slot / 2, slot % 2, word.Word());
  }
  for (TSpeedButton* button : SpeedButtonsOf(FindRoutePanel(slot / 2, slot % 2)))
    if (button->Down())
      ColourRouteButton(button);
}

// Meters.

void TfrmAnalogOut::StartPairMeters(int slot, uint32_t word) {
  if (!Metering)
    return;
  if (MetersInput(word))
    waveInMessage(InPair(slot), CTL_IN_METER_ON, 0, 0);
  else
    waveOutMessage(OutPair(slot), CTL_OUT_METER_ON, 0, 0);
}

void TfrmAnalogOut::StopPairMeters(int slot, uint32_t word) {
  if (!Metering)
    return;
  if (MetersInput(word))
    waveInMessage(InPair(slot), CTL_IN_METER_OFF, 0, 0);
  else
    waveOutMessage(OutPair(slot), CTL_OUT_METER_OFF, 0, 0);
}

void TfrmAnalogOut::StartMeters() {
  if (Metering || PairCount() == 0)
    return;
  Metering = true;
  for (int slot = 0; slot < PairCount(); ++slot)
    StartPairMeters(slot, FMonitor[size_t(slot)]);
  StartTimers();
}

void TfrmAnalogOut::StopMeters() {
  if (!Metering)
    return;
  StopTimers();
  for (int slot = 0; slot < PairCount(); ++slot)
    StopPairMeters(slot, FMonitor[size_t(slot)]);
  Metering = false;
}

// Each pair reads its meter source. A pair whose source cannot be read
// keeps its display until the next poll: the buffer then holds another
// pair's peaks.
void TfrmAnalogOut::PollPeaks() {
  for (int slot = 0; slot < PairCount(); ++slot) {
    MMRESULT result;
    if (MetersInput(FMonitor[size_t(slot)]))
      result = InPair(slot)
                   ? waveInMessage(InPair(slot), CTL_IN_GET_PEAKS, FPeakBuffer->Address(), 0)
                   : MMSYSERR_INVALHANDLE;
    else
      result = waveOutMessage(OutPair(slot), CTL_OUT_GET_PEAKS, FPeakBuffer->Address(), 0);
    if (result != MMSYSERR_NOERROR)
      continue;
    for (int side = 0; side < 2; ++side)
      if (size_t(2 * slot + side) < Meters.size() && Meters[size_t(2 * slot + side)])
        Meters[size_t(2 * slot + side)]->SetLevel(FPeakBuffer->Int(side));
  }
}

// Sections.

bool TfrmAnalogOut::AnySectionVisible() const {
  return pnPlaybackSel->Visible() || TMixerWindow::AnySectionVisible();
}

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
    for (TSpeedButton* button : SpeedButtonsOf(panel))
      if (RouteKind(button) == OnPunchButton)
        button->SetVisible(shown);
  }
}

// Routing.

TPanel* TfrmAnalogOut::FindRoutePanel(int card, int pair) const {
  for (int i = 0; i < pnPlaybackSel->ControlCount(); ++i) {
    auto* panel = dynamic_cast<TPanel*>(pnPlaybackSel->Controls(i));
    if (!panel || panel->Tag() != card)
      continue;
    for (TSpeedButton* button : SpeedButtonsOf(panel))
      if (button->GroupIndex() - 1 == pair)
        return panel;
  }
  return nullptr;
}

int TfrmAnalogOut::SlotOf(TSpeedButton* button) const {
  int card = button->Parent() ? int(button->Parent()->Tag()) : 0;
  int pair = RouteKind(button) == SourceButton ? button->GroupIndex() - 1 : int(button->Tag());
  return 2 * card + pair;
}

void TfrmAnalogOut::ForgetLiveState(int slot) {
  FModes[size_t(slot)].RecActive = false;
  FModes[size_t(slot)].PunchActive = false;
}

void TfrmAnalogOut::ColourRouteButton(TSpeedButton* button) {
  int slot = SlotOf(button);
  if (slot < 0 || slot >= PairCount())
    return;
  const TMonitorMode& mode = FModes[size_t(slot)];
  TColor colour = mode.RecActive || mode.PunchActive ? RouteLive
                  : mode.OnRec                       ? RouteOnRec
                  : mode.OnPunch                     ? RouteOnPunch
                                                     : RouteAlways;
  button->Font()->SetColor(colour);
}

void TfrmAnalogOut::SetSourceHint(TSpeedButton* button) {
  int slot = SlotOf(button);
  if (slot < 0 || slot >= PairCount())
    return;
  int first =
      4 * (button->Parent() ? int(button->Parent()->Tag()) : 0) + 2 * int(button->Tag()) + 1;
  const TMonitorMode& mode = FModes[size_t(slot)];
  button->SetHint("Monitor IN " + std::to_string(first) + "-" + std::to_string(first + 1) +
                  (mode.OnRec     ? " bei Record (An/Aus)"
                   : mode.OnPunch ? " bei Punch In (An/Aus)"
                                  : " (An/Aus)"));
}

void TfrmAnalogOut::MonButtonClick(TObject* Sender) {
  auto* button = dynamic_cast<TSpeedButton*>(Sender);
  if (!button || !button->Parent())
    return;
  int slot = SlotOf(button);
  if (slot < 0 || slot >= PairCount())
    return;
  if (UpdatesEnabled && !FInNotification)
    ForgetLiveState(slot);
  for (TSpeedButton* other : SpeedButtonsOf(button->Parent()))
    if (RouteKind(other) == SourceButton)
      other->Font()->SetColor(clBtnText);
  const TMonitorMode& mode = FModes[size_t(slot)];
  MonitorWord word{uint8_t(mode.OnRec ? 1 : 0), uint8_t(mode.OnPunch ? 1 : 0), -1};
  if (button->Down()) {
    word.Source = int16_t(button->Tag());
    ColourRouteButton(button);
  }
  ApplyRoute(slot / 2, slot % 2, word.Word());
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
  if (!Sender->Parent())
    return;
  int slot = SlotOf(Sender);
  if (slot < 0 || slot >= PairCount())
    return;
  if (UpdatesEnabled && !FInNotification)
    ForgetLiveState(slot);
  bool down = Sender->Down();
  Sender->Font()->SetColor(!down ? clBtnText : onRec ? RouteOnRec : RouteOnPunch);
  TMonitorMode& mode = FModes[size_t(slot)];
  mode.OnRec = onRec && down;
  mode.OnPunch = !onRec && down;
  // A condition no longer armed is no longer live either.
  if (!mode.OnRec)
    mode.RecActive = false;
  if (!mode.OnPunch)
    mode.PunchActive = false;
  MonitorWord word{uint8_t(mode.OnRec ? 1 : 0), uint8_t(mode.OnPunch ? 1 : 0), -1};
  for (TSpeedButton* button : SpeedButtonsOf(Sender->Parent())) {
    if (button->GroupIndex() != Sender->GroupIndex()) {
      if (button->Down()) {
        word.Source = int16_t(button->Tag());
        ColourRouteButton(button);
      }
      SetSourceHint(button);
    } else if (button != Sender) {
      button->Font()->SetColor(clBtnText);
    }
  }
  ApplyRoute(slot / 2, slot % 2, word.Word());
}

void TfrmAnalogOut::ApplyRoute(int card, int pair, uint32_t word) {
  int slot = 2 * card + pair;
  if (slot < 0 || slot >= PairCount())
    return;
  bool own = !FInNotification;
  if (UpdatesEnabled && own) {
    ForgetLiveState(slot);
    waveOutMessage(OutPair(slot), CTL_OUT_SET_MONITOR, word, 0);
  }
  uint32_t old = FMonitor[size_t(slot)];
  if (old == word)
    return;
  uint32_t* inputs = &FInHandles[size_t(2 * slot)];
  if (own && InPair(slot))
    waveInMessage(InPair(slot), CTL_IN_NOTIFY_OFF, NoteAddress(*FRecordNotes, slot), 0);
  StopPairMeters(slot, old);
  if (own && MonitorWord::FromWord(old).Source >= 0)
    CloseControlHandles(false, 2, inputs);
  FMonitor[size_t(slot)] = word;
  MonitorWord now = MonitorWord::FromWord(word);
  // A source whose handles cannot be opened ends here with the silent
  // abort: no meters, no record notification.
  if (own && now.Source >= 0)
    OpenControlHandles(Handle(), false, 2 * now.Source, 2 * now.Source + 1, card, card, inputs);
  StartPairMeters(slot, word);
  if (own && now.Source >= 0 && (now.OnRec || now.OnPunch)) {
    FillNote(*FRecordNotes, slot, NOTIFY_RECORD, UM_RECORD_EVENT, uint32_t(slot));
    waveInMessage(InPair(slot), CTL_IN_NOTIFY_ON, NoteAddress(*FRecordNotes, slot), 0);
  }
}

bool TfrmAnalogOut::ReadRoute(int card, int pair) {
  int slot = 2 * card + pair;
  if (waveOutMessage(OutPair(slot), CTL_OUT_GET_MONITOR, FMonitorBuffer->Address(), 0) !=
      MMSYSERR_NOERROR)
    return false;
  ShowRoute(FindRoutePanel(card, pair), FMonitorBuffer->Word());
  return true;
}

bool TfrmAnalogOut::ReadRoutes() {
  FMonitor.fill(NoMonitoring);
  for (int slot = 0; slot < PairCount(); ++slot)
    if (!ReadRoute(slot / 2, slot % 2))
      return false;
  return true;
}

void TfrmAnalogOut::ShowRoute(TPanel* panel, uint32_t word) {
  if (!panel)
    return;
  TProgramChanges own(*this);
  MonitorWord m = MonitorWord::FromWord(word);
  bool armed = m.OnRec || m.OnPunch;
  for (TSpeedButton* button : SpeedButtonsOf(panel)) {
    switch (RouteKind(button)) {
    case SourceButton:
      SetSourceHint(button);
      if (m.Source == button->Tag())
        Press(button, true);
      else if (m.Source == -1)
        Press(button, false);
      break;
    case OnRecButton:
      button->SetHint("Monitor bei Record (An/Aus)");
      // A word armed for neither condition releases the armed button, so
      // that the window shows the routing the driver follows.
      if (m.OnRec)
        Press(button, true);
      else if (!armed && button->Down())
        Press(button, false);
      break;
    case OnPunchButton:
      button->SetHint("Monitor bei Punch In (An/Aus)");
      if (m.OnPunch)
        Press(button, true);
      else if (!armed && button->Down())
        Press(button, false);
      break;
    }
  }
}
