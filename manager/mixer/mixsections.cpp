// The mixer windows' sections: the panels of the ground panel that show
// and hide, taking the window's height with them; the height the user
// cannot change; and the system-menu commands that toggle them.
#include "manager/mixer/mixwin.h"

#include <algorithm>

#include "manager/controls/formutils.h"

namespace {

// The window's width beside its strips: margins and frame; the narrowest
// it may be.
constexpr int FrameWidth = 27;
constexpr int MinTrackWidth = 112;

} // namespace

bool TMixerWindow::AnySectionVisible() const {
  return std::any_of(Parts.Sections.begin(), Parts.Sections.end(),
                     [](const TPanel* section) { return section->Visible(); });
}

void TMixerWindow::Grow(int by) {
  // The limits first: the window's height follows them.
  FTrackedHeight += by;
  // Resizing makes Windows ask for the size limits, and WMGetMinMaxInfo answers with
  // FTrackedHeight; an old value there would hold the window at its former height.
  SetHeight(Height() + by);
}

void TMixerWindow::ShowSection(const std::vector<TControl*>& parts, bool show,
                               const std::vector<TControl*>& below, int moveBy, int growBy) {
  if (show) {
    // The first section to appear brings back the ground panel, whose remaining height left the
    // window when the last section was hidden.
    if (!Parts.Ground->Visible()) {
      Parts.Ground->SetVisible(true);
      Grow(Parts.Ground->Height());
      if (!Parts.Checks->Visible())
        Parts.Ground->SetAlign(alClient);
    }
    for (TControl* part : parts)
      part->SetVisible(true);
    // The controls below move whether or not they are visible, so a hidden section is already in
    // place when it is shown later.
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
    // With the last section gone, the rest of the ground panel goes too. If a panel of 100 loses a
    // section of 60, the window shrinks by 60 and then by the remaining 40.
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
    // Metering starts once the section is visible and, in the other branch, stops before it is
    // hidden.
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
    // Unaligned, the hidden panel gives up its claim to the client area, which the ground panel
    // can then fill.
    Parts.Checks->SetAlign(alNone);
    if (Parts.Ground->Visible())
      Parts.Ground->SetAlign(alClient);
  } else {
    // The ground panel goes back to the top before the window grows; still filling the client
    // area, it would stretch into the room meant for the check boxes.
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
  // Equal minimum and maximum heights fix the height, while the width may vary from MinTrackWidth
  // up to all card strips plus the frame.
  info->ptMaxSize = {width, FTrackedHeight};
  info->ptMaxPosition = {0, 0};
  info->ptMinTrackSize = {MinTrackWidth, FTrackedHeight};
  info->ptMaxTrackSize = {width, FTrackedHeight};
}

void TMixerWindow::WMSysCommand(TMessage& Message) {
  // Standard commands such as move and close are handled first; the mixer's own are matched
  // afterwards.
  DefaultHandler(Message);
  // Windows uses the low four bits of a system command internally, so 0xF012 compares as 0xF010.
  // The menu's own commands must therefore be multiples of 16.
  UINT command = UINT(Message.WParam) & 0xFFF0;
  if (!command)
    return;
  for (int i = 0; i < Parts.Checks->ControlCount(); ++i)
    if (auto* box = dynamic_cast<TCustomCheckBox*>(Parts.Checks->Controls(i));
        box && command == SysMenuCommand(box)) {
      box->SetChecked(!box->Checked());
      return;
    }
  // Commands that belong to no check box are tried against the check box panel, then the window
  // itself, which stands for the hints, and last the about box if there is one.
  if (command == SysMenuCommand(Parts.Checks))
    ToggleChecks();
  else if (command == SysMenuCommand(this))
    ApplyHints(!ShowHint());
  else if (TForm* about = AboutBox(); about && command == SysMenuCommand(about))
    about->ShowModal();
}
