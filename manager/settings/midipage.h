// The "Midi" page of the settings dialog: the filters of the port that
// lstDevice selects, shown in the page's boxes and in the three views of
// the command matrix, and the user's edits handed to that port's model
// (midimodel.h) in the dialog's working record. The page keeps no state of
// its own: the port, command, channel and view shown are the controls'
// selections.
#pragma once

#include <functional>

#include "manager/settings/frmCfg_design.h"
#include "manager/settings/midimodel.h"

class TMidiPage {
public:
  // controls: the dialog's components, read once its design is; record: its
  // working record; updating: its flag that is on while it sets controls
  // itself; edited: what an edit tells the dialog (Apply enabled). All
  // belong to the dialog, which holds the page.
  TMidiPage(const TdlgCfgDesign& controls, TCardConfig& record, bool& updating,
            std::function<void()> edited);
  TMidiPage(const TMidiPage&) = delete;
  TMidiPage& operator=(const TMidiPage&) = delete;

  // Names the matrix's cells for a screen reader by their command and
  // channel ("Note on, Kanal 3"), the commands as the command view lists
  // them: the rows' own captions are abbreviated.
  void NameMatrixCells();
  // Shows the selected port: its switches, its system filters and all
  // three views. Showing never counts as an edit.
  void LoadPort();
  void ShowCommandView();
  void ShowChannelView();
  void ShowMatrixView();
  // The view whose page pgFilterView shows now, which the others' edits
  // reach so.
  void ShowActiveView();

  // The user's edits, each into the port's model; Sender is the box
  // clicked.
  void OptStreamClicked();
  void FiltersOnClicked();
  void CommandViewBoxClicked(TObject* Sender);
  void ChannelViewBoxClicked(TObject* Sender);
  void MatrixCellClicked(TObject* Sender);
  void SysDataBoxClicked(TObject* Sender);
  // "An" and "Aus": all sixteen channel boxes of the by-command view, each
  // box that changes acting as clicked.
  void SetAllChannels(bool checked);

private:
  TMidiFilterModel Port() const;
  void EnableFilterControls();

  const TdlgCfgDesign& FControls;
  TCardConfig& FRecord;
  bool& FUpdating;
  std::function<void()> FEdited;
};
