/*
 * Moves the filters of the selected MIDI port between the card's record and the page's check
 * boxes. The showing methods read the record and set boxes, and the click handlers write one bit
 * or switch back, both through a short-lived model from Port(). List selections and the Tags of
 * boxes and rows say which bit is meant. The shared updating flag keeps the two directions apart:
 * setting a box can run its click handler, which returns at once while the flag is on. An accepted
 * edit calls FEdited before it writes the record.
 */
#include "manager/settings/midipage.h"

#include <algorithm>

#include "manager/controls/Class_b.h"
#include "manager/settings/updating.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The check boxes directly inside a container.
template <class F> void ForEachBox(TWinControl* container, F f) {
  for (int i = 0; i < container->ControlCount(); ++i)
    if (auto* box = dynamic_cast<TCustomCheckBox*>(container->Controls(i)))
      f(box);
}

// A Tag as a bit of a 16-bit mask, or a list position; -1 when it is none.
int BitOf(intptr_t tag) {
  // The model reads -1 as off and does not write it, so a Tag of 16 ends as an unticked box and
  // not as a shift past the mask.
  return tag >= 0 && tag < 16 ? int(tag) : -1;
}

// Every control inside a container, at any depth, enabled or disabled.
void EnableInside(TWinControl* container, bool enabled) {
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* c = container->Controls(i);
    c->SetEnabled(enabled);
    if (auto* inner = dynamic_cast<TWinControl*>(c))
      EnableInside(inner, enabled);
  }
}

} // namespace

TMidiPage::TMidiPage(const TdlgCfgDesign& controls, TCardConfig& record, bool& updating,
                     std::function<void()> edited)
    : FControls(controls), FRecord(record), FUpdating(updating), FEdited(std::move(edited)) {}

void TMidiPage::NameMatrixCells() {
  const std::vector<std::string>& commands = FControls.lstCommand->Items();
  TPanel* matrix = FControls.pnMatrixView;
  for (int i = 0; i < matrix->ControlCount(); ++i) {
    auto* row = dynamic_cast<TPanel*>(matrix->Controls(i));
    // The label row and children that are no panels get -1 and are skipped. BitOf lets through
    // positions up to 15, so the size check below keeps the index inside the list.
    int command = row && row != FControls.pnChnLabels ? BitOf(row->Tag()) : -1;
    if (command < 0 || size_t(command) >= commands.size())
      continue;
    ForEachBox(row, [&](TCustomCheckBox* box) {
      box->SetAccessibleName(commands[size_t(command)] + ", Kanal " +
                             std::to_string(box->Tag() + 1));
    });
  }
}

TMidiFilterModel TMidiPage::Port() const {
  // With nothing selected ItemIndex is -1, which the model's constructor would refuse with
  // ERangeError; the clamp makes it port 0.
  return {FRecord, std::clamp(FControls.lstDevice->ItemIndex(), 0, TMidiFilterModel::Ports - 1)};
}

// Loading sets the boxes from the record; it changes neither the record
// nor Apply.
void TMidiPage::LoadPort() {
  // The show methods called below raise the flag too, but each puts back the value it found, so it
  // stays on until this outer scope ends.
  TUpdatingScope updating(FUpdating);
  TMidiFilterModel port = Port();
  FControls.chkOptStream->SetEnabled(port.IsOutput());
  FControls.chkOptStream->SetChecked(port.StreamOptimised());
  FControls.chkFiltersON->SetChecked(port.FiltersOn());
  // Reads chkFiltersON, so it must follow the line that sets that box for the new port.
  EnableFilterControls();
  ForEachBox(FControls.pnSysData, [&](TCustomCheckBox* box) {
    box->SetChecked(port.SystemFiltered(BitOf(box->Tag())));
  });
  ShowCommandView();
  ShowChannelView();
  ShowMatrixView();
}

void TMidiPage::ShowCommandView() {
  TUpdatingScope updating(FUpdating);
  TMidiFilterModel port = Port();
  // Without a selection this is -1, for which the model reads every channel as off, and all boxes
  // are cleared.
  int command = FControls.lstCommand->ItemIndex();
  ForEachBox(FControls.pnCmdView, [&](TCustomCheckBox* box) {
    box->SetChecked(port.Filtered(command, BitOf(box->Tag())));
  });
}

void TMidiPage::ShowChannelView() {
  TUpdatingScope updating(FUpdating);
  TMidiFilterModel port = Port();
  int channel = BitOf(FControls.lstChannel->ItemIndex());
  ForEachBox(FControls.pnChnView, [&](TCustomCheckBox* box) {
    box->SetChecked(port.Filtered(BitOf(box->Tag()), channel));
  });
}

void TMidiPage::ShowMatrixView() {
  TUpdatingScope updating(FUpdating);
  TMidiFilterModel port = Port();
  TPanel* matrix = FControls.pnMatrixView;
  for (int i = 0; i < matrix->ControlCount(); ++i) {
    auto* row = dynamic_cast<TPanel*>(matrix->Controls(i));
    if (!row || row == FControls.pnChnLabels)
      continue;
    int command = BitOf(row->Tag());
    ForEachBox(row, [&](TCustomCheckBox* box) {
      box->SetChecked(port.Filtered(command, BitOf(box->Tag())));
    });
  }
}

// The click handlers leave the other views' boxes alone, so a view can be out of date until it is
// filled again from the record here.
void TMidiPage::ShowActiveView() {
  TTabSheet* page = FControls.pgFilterView->ActivePage();
  if (page == FControls.tabCmdView)
    ShowCommandView();
  else if (page == FControls.tabChnView)
    ShowChannelView();
  else if (page == FControls.tabMatrixView)
    ShowMatrixView();
}

void TMidiPage::EnableFilterControls() {
  bool on = FControls.chkFiltersON->Checked();
  EnableInside(FControls.grpCommands, on);
  EnableInside(FControls.grpSysData, on);
}

void TMidiPage::OptStreamClicked() {
  // The input ports' value is not the page's to change.
  TMidiFilterModel port = Port();
  if (FUpdating || !port.IsOutput())
    return;
  FEdited();
  port.SetStreamOptimised(FControls.chkOptStream->Checked());
}

void TMidiPage::FiltersOnClicked() {
  if (FUpdating)
    return;
  FEdited();
  Port().SetFiltersOn(FControls.chkFiltersON->Checked());
  EnableFilterControls();
}

void TMidiPage::CommandViewBoxClicked(TObject* Sender) {
  auto* box = dynamic_cast<TCustomCheckBox*>(Sender);
  int command = FControls.lstCommand->ItemIndex();
  if (FUpdating || !box || !TMidiFilterModel::IsCommand(command))
    return;
  FEdited();
  Port().SetFiltered(command, BitOf(box->Tag()), box->Checked());
}

void TMidiPage::ChannelViewBoxClicked(TObject* Sender) {
  auto* box = dynamic_cast<TCustomCheckBox*>(Sender);
  // A Sender that is no check box becomes command -1, so the IsCommand test also guards the use of
  // box below.
  int command = box ? BitOf(box->Tag()) : -1;
  if (FUpdating || !TMidiFilterModel::IsCommand(command))
    return;
  FEdited();
  Port().SetFiltered(command, FControls.lstChannel->ItemIndex(), box->Checked());
}

void TMidiPage::MatrixCellClicked(TObject* Sender) {
  auto* box = dynamic_cast<TCustomCheckBox*>(Sender);
  // The row's Tag gives the command and the box's Tag the channel: Tag 2 in a row with Tag 3 is
  // slot 5 of Commands, bit 0x0004.
  int command = box && box->Parent() ? BitOf(box->Parent()->Tag()) : -1;
  if (FUpdating || !TMidiFilterModel::IsCommand(command))
    return;
  FEdited();
  Port().SetFiltered(command, BitOf(box->Tag()), box->Checked());
}

void TMidiPage::SysDataBoxClicked(TObject* Sender) {
  auto* box = dynamic_cast<TCustomCheckBox*>(Sender);
  if (FUpdating || !box)
    return;
  FEdited();
  Port().SetSystemFiltered(BitOf(box->Tag()), box->Checked());
}

// Each box that changes acts as clicked, so each bit goes into the record.
void TMidiPage::SetAllChannels(bool checked) {
  // No updating scope here: with the flag on, the boxes would change but their handler would
  // return before writing the record.
  ForEachBox(FControls.pnCmdView, [checked](TCustomCheckBox* box) { box->SetChecked(checked); });
}
