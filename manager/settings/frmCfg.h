// The driver settings dialog of one card: clock synchronisation, the
// DirectSound options, the GigaSampler buffering and the conflict messages
// on the "Audio" page, the filters of the card's four MIDI ports on the
// "Midi" page. It edits a working copy of the card's record and hands it to
// the driver on Ok or Apply; ">>" opens the next card's dialog over it.
#pragma once

#include <array>
#include <cstdint>

#include "manager/controls/Class_b.h"
#include "manager/controls/ownerhooks.h"
#include "manager/settings/cfgrecord.h"
#include "manager/settings/frmCfg_design.h"
#include "manager/settings/midipage.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/trackbar.h"

class TdlgCfg : public TForm, public TdlgCfgDesign {
public:
  // block: the control window's block, which the dialog reads its card's
  // record from and applies it to; it must outlive the dialog. cardIndex
  // 0 to 3; cardCount the cards present. hooks: what the dialog, and the
  // next cards' dialogs it opens, tell the control window (its close) and
  // ask of it (the about box).
  TdlgCfg(TComponent* AOwner, TConfigBlock& block, int cardIndex, int cardCount,
          TOwnerHooks hooks = {});

  // Hands the working record to the driver when it holds edits: true when
  // there was nothing to apply or the driver took it; otherwise the user
  // has been told and the edits stay. A call while one runs (the notice it
  // shows runs other handlers) is false at once and hands nothing over.
  bool ApplyChanges();

  const TCardConfig& WorkingRecord() const { return FConfig; }
  int CardIndex() const { return FCardIndex; }

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

  // The "Audio" page.
  void btnMasterClick(TObject* Sender);
  void btnSlaveClick(TObject* Sender);
  void btnAutonomClick(TObject* Sender);
  void chkSyncPlayClick(TObject* Sender);
  void chkSyncRecClick(TObject* Sender);
  void chkSyncGroupClick(TObject* Sender);
  void btnAutoLatencyClick(TObject* Sender);
  void btnManLatencyClick(TObject* Sender);
  void barLatencyChange(TObject* Sender);
  void chkWriteIsPlayCursorClick(TObject* Sender);
  void chkRestrictedClick(TObject* Sender);
  void boxRestrictedRateChange(TObject* Sender);
  void boxRestrictedResChange(TObject* Sender);
  void chkRestrictedDevClick(TObject* Sender);
  void boxDevicesChange(TObject* Sender);
  void chkNoMsgRateClick(TObject* Sender);
  void tckKerningChange(TObject* Sender);
  void tckPreloadChange(TObject* Sender);

  // The "Midi" page: its unit shows the port and takes the edits.
  void lstDeviceChange(TObject*) { FMidiPage.LoadPort(); }
  void chkOptStreamClick(TObject*) { FMidiPage.OptStreamClicked(); }
  void chkFiltersONClick(TObject*) { FMidiPage.FiltersOnClicked(); }
  void lstCommandChange(TObject*) { FMidiPage.ShowCommandView(); }
  void lstChannelChange(TObject*) { FMidiPage.ShowChannelView(); }
  void pgFilterViewChange(TObject*) { FMidiPage.ShowActiveView(); }
  void CommandViewBoxClick(TObject* Sender) { FMidiPage.CommandViewBoxClicked(Sender); }
  void ChannelViewBoxClick(TObject* Sender) { FMidiPage.ChannelViewBoxClicked(Sender); }
  void MatrixCellClick(TObject* Sender) { FMidiPage.MatrixCellClicked(Sender); }
  void SysDataBoxClick(TObject* Sender) { FMidiPage.SysDataBoxClicked(Sender); }
  void btnSetAllClick(TObject*) { FMidiPage.SetAllChannels(true); }
  void btnClearAllClick(TObject*) { FMidiPage.SetAllChannels(false); }

  // The buttons below the pages.
  void btnOkClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  void btnApplyClick(TObject* Sender);
  void btnNextClick(TObject* Sender);
  void btnInfoClick(TObject* Sender);

  // lb1ms, lb10ms ... lb100ms: the latency bar's scale.
  std::array<TLabel*, 11> lbScale;

  // Set by Ok; the close applies when it is set.
  bool OkPressed = false;
  // On while the dialog sets controls itself.
  bool Updating = false;

private:
  void EnableApply() { btnApply->SetEnabled(true); }

  // The three start/stop boxes as the mode and the record say.
  void ShowSyncBoxes();
  void LoadSyncBoxes();
  // Names the controls that have no caption by the one that stands for
  // them, and keeps the scales' numbers from a screen reader.
  void NameForScreenReader();
  void SetSyncBoxesFromRecord();
  void SelectMode(TSyncMode mode);
  void EnableLatencyControls(bool enabled);
  void StoreRestrictedRate();
  void StoreRestrictedRes();
  void SendOnTheFly();

  TOwnerHooks FHooks;
  TCardConfig FConfig{};
  TConfigBlock* FBlock;
  uint8_t FCardIndex;
  uint8_t FCardCount;
  // The last close was refused: the apply that Ok started failed.
  bool FCloseRefused = false;
  // ApplyChanges runs.
  bool FApplying = false;
  // The "Midi" page, on the working record.
  TMidiPage FMidiPage{*this, FConfig, Updating, [this] { EnableApply(); }};
};
