#include "manager/settings/frmCfg.h"

#include <algorithm>
#include <string>

#include "manager/controls/designs.h"
#include "manager/settings/updating.h"

namespace {

constexpr int32_t Rates[] = {22050, 44100, 48000};

// A flag of a component on while the guard lives, and off afterwards,
// unless the component went meanwhile.
class TRunningScope {
public:
  TRunningScope(TComponent* owner, bool& flag) : FOwner(owner), FFlag(flag) { flag = true; }
  ~TRunningScope() {
    if (FOwner)
      FFlag = false;
  }
  TRunningScope(const TRunningScope&) = delete;
  TRunningScope& operator=(const TRunningScope&) = delete;

private:
  TWeakRef<TComponent> FOwner;
  bool& FFlag;
};

// A caption as a name, without a colon at its end.
std::string NameOf(const TControl* control) {
  std::string name = CaptionName(control->Caption());
  while (!name.empty() && (name.back() == ' ' || name.back() == ':'))
    name.pop_back();
  return name;
}

} // namespace

TdlgCfg::TdlgCfg(TComponent* AOwner, TConfigBlock& block, int cardIndex, int cardCount,
                 TOwnerHooks hooks)
    : TForm(AOwner), FHooks(std::move(hooks)), FBlock(&block) {
  if (cardIndex < 0 || cardIndex > 3)
    throw EComponentError("A card's settings need a card from 0 to 3");
  ReadWindowDesign(this);
  lbScale = {lb1ms,  lb10ms, lb20ms, lb30ms, lb40ms, lb50ms,
             lb60ms, lb70ms, lb80ms, lb90ms, lb100ms};

  FCardIndex = uint8_t(cardIndex);
  FCardCount = uint8_t(std::clamp(cardCount, 0, 4));
  FConfig = block.Card[FCardIndex];
  OkPressed = false;

  SetCaption("Tarvo 4 Midi Einstellungen Karte #" + std::to_string(FCardIndex + 1));

  tabCmdView->SetCaption("Ansicht nach Befehl");
  tabChnView->SetCaption("Ansicht nach Kanal");
  tabMatrixView->SetCaption("Ansicht als Matrix");
  std::vector<std::string> channels;
  for (int c = 1; c <= 16; ++c)
    channels.push_back("Kanal " + std::to_string(c));
  lstChannel->SetItems(channels);
  NameForScreenReader();

  // No further card: none present, or none the block has room for.
  if (FCardIndex + 1 >= FCardCount)
    btnNext->SetEnabled(false);

  chkWriteIsPlayCursor->SetChecked(FlagOn(FConfig.WriteIsPlayCursor));

  if (FConfig.Latency != 0) {
    barLatency->SetPosition(FConfig.Latency);
    btnManLatency->SetChecked(true);
  } else {
    btnAutoLatency->SetChecked(true);
  }
  lbMs->SetCaption(std::to_string(barLatency->Position()));

  if (FConfig.RestrictedRate != 0) {
    chkRestricted->SetChecked(true);
    boxRestrictedRate->SetEnabled(true);
    boxRestrictedRes->SetEnabled(true);
    lbstereo->SetEnabled(true);
    const int32_t* rate = std::find(std::begin(Rates), std::end(Rates), FConfig.RestrictedRate);
    boxRestrictedRate->SetItemIndex(rate == std::end(Rates) ? -1 : int(rate - Rates));
    boxRestrictedRes->SetItemIndex(
        FConfig.RestrictedRes == 1 || FConfig.RestrictedRes == 2 ? FConfig.RestrictedRes - 1 : -1);
  } else {
    boxRestrictedRate->SetEnabled(false);
    boxRestrictedRes->SetEnabled(false);
    lbstereo->SetEnabled(false);
    boxRestrictedRate->SetItemIndex(1);
    boxRestrictedRes->SetItemIndex(1);
  }

  if (FlagOn(FConfig.RestrictedDev))
    chkRestrictedDev->SetChecked(true);
  else
    boxDevices->SetEnabled(false);
  auto pair = [this](int first) {
    int channel = 4 * FCardIndex + first;
    return "Tarvo4-M Playback " + std::to_string(channel) + "-" + std::to_string(channel + 1);
  };
  boxDevices->SetItems({"Kein Gerät verfügbar", pair(1), pair(3)});

  {
    TUpdatingScope updating(Updating);
    tckKerning->SetPosition(FConfig.Kerning);
    tckPreload->SetPosition(FConfig.Preload);
  }

  chkNoMsgRate->SetChecked(FConfig.ConflictMessages == 0);

  SelectMode(SyncMode(FConfig));
  LoadSyncBoxes();

  lstDevice->SetItemIndex(0);
  lstCommand->SetItemIndex(0);
  lstChannel->SetItemIndex(0);

  // Whatever the steps above did, a new dialog has nothing to apply.
  btnApply->SetEnabled(false);
}

void TdlgCfg::NameForScreenReader() {
  boxRestrictedRes->SetAccessibleName(NameOf(chkRestricted) + " Auflösung");
  boxRestrictedRate->SetAccessibleName(NameOf(chkRestricted) + " Samplerate");
  boxDevices->SetAccessibleName(NameOf(chkRestrictedDev));
  // The views' lists choose what their page shows: a command, a channel.
  lstCommand->SetAccessibleName("Befehl");
  lstChannel->SetAccessibleName("Kanal");
  barLatency->SetAccessibleName(NameOf(btnManLatency));
  tckKerning->SetAccessibleName(NameOf(ExtLabel4));
  tckPreload->SetAccessibleName(NameOf(ExtLabel7));
  for (TLabel* label : lbScale)
    label->SetAccessibleHidden(true);
  for (int i = 0; i < pnChnLabels->ControlCount(); ++i)
    pnChnLabels->Controls(i)->SetAccessibleHidden(true);
  FMidiPage.NameMatrixCells();
}

// ---- The "Audio" page ------------------------------------------------------

void TdlgCfg::SelectMode(TSyncMode mode) {
  switch (mode) {
  case TSyncMode::Master:
    btnMaster->SetChecked(true);
    break;
  case TSyncMode::Slave:
    btnSlave->SetChecked(true);
    break;
  case TSyncMode::Autonomous:
    btnAutonom->SetChecked(true);
    break;
  }
}

// A mode chosen: the three words in the working record, Master also in the
// shared block at once, and the start/stop boxes as the mode has them.
void TdlgCfg::btnMasterClick(TObject*) {
  EnableApply();
  SetSyncMode(FConfig, TSyncMode::Master);
  FBlock->Card[FCardIndex].Master = FConfig.Master;
  ShowSyncBoxes();
  FConfig.SyncGroup = FlagWord(chkSyncGroup->Checked());
}

void TdlgCfg::btnSlaveClick(TObject*) {
  EnableApply();
  SetSyncMode(FConfig, TSyncMode::Slave);
  FBlock->Card[FCardIndex].Master = FConfig.Master;
  ShowSyncBoxes();
}

void TdlgCfg::btnAutonomClick(TObject*) {
  EnableApply();
  SetSyncMode(FConfig, TSyncMode::Autonomous);
  FBlock->Card[FCardIndex].Master = FConfig.Master;
  ShowSyncBoxes();
  FConfig.SyncGroup = FlagWord(chkSyncGroup->Checked());
}

// In mode Slave the card starts and stops with its master: all three boxes
// checked and disabled. Otherwise they show the record; the group box
// checks and disables the other two.
void TdlgCfg::ShowSyncBoxes() {
  TUpdatingScope updating(Updating);
  if (SyncMode(FConfig) == TSyncMode::Slave) {
    for (TExtCheckBox* box : {chkSyncGroup, chkSyncPlay, chkSyncRec}) {
      box->SetChecked(true);
      box->SetEnabled(false);
    }
    return;
  }
  chkSyncGroup->SetEnabled(true);
  chkSyncGroup->SetChecked(FlagOn(FConfig.SyncGroup));
  SetSyncBoxesFromRecord();
}

// A new dialog shows each box from its own flag. Under the group box Play
// and Rec are disabled but keep their flags, so that an apply stores them
// as they were; in mode Slave the mode shows all three checked.
void TdlgCfg::LoadSyncBoxes() {
  ShowSyncBoxes();
  if (SyncMode(FConfig) == TSyncMode::Slave)
    return;
  TUpdatingScope updating(Updating);
  chkSyncPlay->SetChecked(FlagOn(FConfig.SyncPlay));
  chkSyncRec->SetChecked(FlagOn(FConfig.SyncRec));
}

void TdlgCfg::SetSyncBoxesFromRecord() {
  bool group = chkSyncGroup->Checked();
  chkSyncPlay->SetChecked(group || FlagOn(FConfig.SyncPlay));
  chkSyncRec->SetChecked(group || FlagOn(FConfig.SyncRec));
  chkSyncPlay->SetEnabled(!group);
  chkSyncRec->SetEnabled(!group);
}

void TdlgCfg::chkSyncPlayClick(TObject*) {
  if (Updating)
    return;
  EnableApply();
  FConfig.SyncPlay = FlagWord(chkSyncPlay->Checked());
}

void TdlgCfg::chkSyncRecClick(TObject*) {
  if (Updating)
    return;
  EnableApply();
  FConfig.SyncRec = FlagWord(chkSyncRec->Checked());
}

void TdlgCfg::chkSyncGroupClick(TObject*) {
  if (Updating)
    return;
  EnableApply();
  FConfig.SyncGroup = FlagWord(chkSyncGroup->Checked());
  TUpdatingScope updating(Updating);
  SetSyncBoxesFromRecord();
}

void TdlgCfg::EnableLatencyControls(bool enabled) {
  lbMs->SetEnabled(enabled);
  lbMsLabel->SetEnabled(enabled);
  for (TLabel* label : lbScale)
    label->SetEnabled(enabled);
  barLatency->SetEnabled(enabled);
}

void TdlgCfg::btnAutoLatencyClick(TObject*) {
  EnableApply();
  FConfig.Latency = 0;
  EnableLatencyControls(false);
}

void TdlgCfg::btnManLatencyClick(TObject*) {
  EnableApply();
  EnableLatencyControls(true);
  FConfig.Latency = barLatency->Position();
}

void TdlgCfg::barLatencyChange(TObject*) {
  EnableApply();
  FConfig.Latency = barLatency->Position();
  lbMs->SetCaption(std::to_string(barLatency->Position()));
}

void TdlgCfg::chkWriteIsPlayCursorClick(TObject*) {
  EnableApply();
  FConfig.WriteIsPlayCursor = FlagWord(chkWriteIsPlayCursor->Checked());
}

void TdlgCfg::chkRestrictedClick(TObject*) {
  EnableApply();
  bool on = chkRestricted->Checked();
  boxRestrictedRate->SetEnabled(on);
  boxRestrictedRes->SetEnabled(on);
  lbstereo->SetEnabled(on);
  StoreRestrictedRate();
  StoreRestrictedRes();
}

void TdlgCfg::boxRestrictedRateChange(TObject*) {
  EnableApply();
  StoreRestrictedRate();
}

void TdlgCfg::boxRestrictedResChange(TObject*) {
  EnableApply();
  StoreRestrictedRes();
}

// Without a selection (a value the list does not offer) the word stays.
void TdlgCfg::StoreRestrictedRate() {
  int item = boxRestrictedRate->ItemIndex();
  if (!chkRestricted->Checked())
    FConfig.RestrictedRate = 0;
  else if (item >= 0 && item < int(std::size(Rates)))
    FConfig.RestrictedRate = Rates[item];
}

void TdlgCfg::StoreRestrictedRes() {
  int item = boxRestrictedRes->ItemIndex();
  if (!chkRestricted->Checked())
    FConfig.RestrictedRes = 0;
  else if (item == 0 || item == 1)
    FConfig.RestrictedRes = item + 1;
}

void TdlgCfg::chkRestrictedDevClick(TObject*) {
  EnableApply();
  boxDevices->SetEnabled(chkRestrictedDev->Checked());
  FConfig.RestrictedDev = FlagWord(chkRestrictedDev->Checked());
}

void TdlgCfg::boxDevicesChange(TObject*) {
  EnableApply();
  FConfig.DevicePair = boxDevices->ItemIndex() - 1;
}

void TdlgCfg::chkNoMsgRateClick(TObject*) {
  EnableApply();
  FConfig.ConflictMessages = chkNoMsgRate->Checked() ? 0 : -1;
}

// The GigaSampler bars keep Preload at least Kerning + 2 and reach the
// driver at once; the record takes them when it is applied.
void TdlgCfg::tckKerningChange(TObject*) {
  if (Updating)
    return;
  if (tckKerning->Position() > tckPreload->Position() - 2) {
    TUpdatingScope updating(Updating);
    tckPreload->SetPosition(tckKerning->Position() + 2);
  }
  SendOnTheFly();
}

void TdlgCfg::tckPreloadChange(TObject*) {
  if (Updating)
    return;
  if (tckKerning->Position() > tckPreload->Position() - 2) {
    TUpdatingScope updating(Updating);
    tckKerning->SetPosition(tckPreload->Position() - 2);
  }
  SendOnTheFly();
}

void TdlgCfg::SendOnTheFly() {
  OnTheFlyBuffer buffer = OnTheFlyFrom(FConfig);
  buffer.Kerning = tckKerning->Position();
  buffer.Preload = tckPreload->Position();
  SetConfigOnTheFly(buffer);
}

// ---- The dialog shown -----------------------------------------------------

void TdlgCfg::FormShow(TObject*) {
  int pair = FConfig.DevicePair;
  boxDevices->SetItemIndex(pair >= -1 && pair <= 1 ? pair + 1 : -1);
  FMidiPage.LoadPort();
}

// ---- Apply, the buttons and the close --------------------------------------

bool TdlgCfg::ApplyChanges() {
  if (!btnApply->Enabled())
    return true;
  // A close while the apply waits on its notice (the control window
  // closing under it, on a card's removal say) hands nothing over: the
  // apply that runs decides.
  if (FApplying)
    return false;
  TRunningScope applying(this, FApplying);
  FConfig.SyncPlay = FlagWord(chkSyncPlay->Checked());
  FConfig.SyncRec = FlagWord(chkSyncRec->Checked());
  FConfig.SyncGroup = FlagWord(chkSyncGroup->Checked());

  const TCardConfig& shared = FBlock->Card[FCardIndex];
  if (FlagOn(FConfig.RestrictedDev) != FlagOn(shared.RestrictedDev) ||
      FConfig.DevicePair != shared.DevicePair) {
    TWeakRef<TdlgCfg> self(this);
    MessageBoxA(Handle(),
                "Sie müssen Windows neu starten, damit die Änderungen zu den verfügbaren "
                "DirectSound-Geräten übernommen werden.",
                "Tarvo 4 Midi Info", MB_OK | MB_ICONINFORMATION);
    // A card removed or the session ended while the notice was up: the
    // dialog is gone or going, and nothing more goes to the driver.
    if (!self || (Application && Application->Terminated()))
      return false;
  }

  FConfig.Kerning = tckKerning->Position();
  FConfig.Preload = tckPreload->Position();

  int32_t answer = 0;
  bool applied = Reconfigurable(answer) && answer != 0;
  if (applied) {
    FBlock->Card[FCardIndex] = FConfig;
    applied = SetConfig(*FBlock);
  }
  if (!applied)
    MessageBoxA(Handle(),
                "Die Einstellungen des Tarvo 4 Midi Treibers können derzeit nicht geändert "
                "werden.\r\nBeenden Sie erst alle Anwendungen, welche die Tarvo 4 Midi verwenden.",
                "Fehler", MB_OK | MB_ICONHAND);
  return applied;
}

void TdlgCfg::btnOkClick(TObject*) {
  TWeakRef<TdlgCfg> self(this);
  OkPressed = true;
  FCloseRefused = false;
  Close();
  // A refused close keeps a modal dialog open too.
  if (self && FCloseRefused)
    SetModalResult(mrNone);
}

void TdlgCfg::btnCancelClick(TObject*) {
  Close();
}

void TdlgCfg::btnApplyClick(TObject*) {
  TWeakRef<TdlgCfg> self(this);
  if (ApplyChanges() && self)
    btnApply->SetEnabled(false);
}

// The next card's dialog, modal and a little below and right of this one,
// which stays open underneath with its own edits.
void TdlgCfg::btnNextClick(TObject*) {
  if (FCardIndex + 1 >= FCardCount)
    return;
  TWeakRef<TdlgCfg> self(this);
  TWeakRef<TdlgCfg> next(TForm::Create<TdlgCfg>(this, *FBlock, FCardIndex + 1, FCardCount, FHooks));
  next->SetPosition(poDesigned);
  next->SetBounds(Left() + 24, Top() + 24, next->Width(), next->Height());
  next->ShowModal();
  if (next)
    next->Free();
}

void TdlgCfg::btnInfoClick(TObject*) {
  if (TForm* about = FHooks.AboutBox ? FHooks.AboutBox() : nullptr)
    about->ShowModal();
}

void TdlgCfg::FormClose(TObject*, TCloseAction& Action) {
  bool closed = true;
  if (OkPressed) {
    TWeakRef<TdlgCfg> self(this);
    closed = ApplyChanges();
    if (!self)
      return;
    OkPressed = false;
  }
  // A close that ran inside the apply above does not decide for this one.
  FCloseRefused = !closed;
  if (!closed) {
    // The edits stay, and so does the dialog.
    Action = caNone;
    return;
  }
  if (FHooks.Closed)
    FHooks.Closed(this);
}
