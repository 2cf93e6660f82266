/*
 * Copies the named children of a container, each by the property list of its kind. CloneComponents
 * walks the source, has Copy make each control, places it, shows it to the caller's hook and
 * descends into panels and group boxes; a level's copies get their parent only once that level is
 * finished. Message handlers run between these steps and may free what is in use, so containers,
 * owner and copies are held in weak references and tested before the work goes on.
 */
#include "manager/controls/clonecomp.h"

#include <vector>

#include "manager/controls/Class_b.h"
#include "manager/controls/audioctl32.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

TWinControl* AsWinControl(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w)
    throw EInvalidCast("Invalid class typecast");
  return w;
}

void ProcessMessages() {
  if (Application)
    Application->ProcessMessages();
}

// T is the plain class whose properties are copied; the controls passed may be of a derived one.
// Checked is set while the copy has no OnClick yet, so setting it cannot reach the source's
// handler.
template <class T> void CopyCheckBoxLike(T* copy, T* from) {
  copy->SetCaption(from->Caption());
  copy->SetFont(from->Font());
  copy->SetChecked(from->Checked());
  copy->OnClick = from->OnClick;
  copy->OnEnter = from->OnEnter;
  copy->OnExit = from->OnExit;
  copy->OnMouseDown = from->OnMouseDown;
  copy->OnMouseUp = from->OnMouseUp;
  copy->SetShowHint(from->ShowHint());
  copy->SetHint(from->Hint());
}

template <class T> void CopySpeedButton(T* copy, T* from, bool visible) {
  copy->SetCaption(from->Caption());
  copy->SetFont(from->Font());
  copy->SetAllowAllUp(from->AllowAllUp());
  // Down is set while the copy is still in group 0, where a speed button does not stay down, so
  // the copy of a pressed button starts released. Setting GroupIndex first would change that.
  copy->SetDown(from->Down());
  copy->SetGroupIndex(from->GroupIndex());
  copy->OnClick = from->OnClick;
  copy->OnDblClick = from->OnDblClick;
  copy->OnMouseDown = from->OnMouseDown;
  copy->OnMouseUp = from->OnMouseUp;
  copy->SetLayout(from->Layout());
  copy->SetMargin(from->Margin());
  copy->SetNumGlyphs(from->NumGlyphs());
  copy->SetSpacing(from->Spacing());
  copy->SetCursor(from->Cursor());
  copy->SetShowHint(from->ShowHint());
  copy->SetHint(from->Hint());
  if (visible)
    copy->SetVisible(from->Visible());
  copy->SetFlat(from->Flat());
}

// A copy of the child with the properties of its kind, in the order they
// are copied; nullptr for a kind the strips do not use.
TControl* Copy(TControl* child, TComponent* owner) {
  if (auto* from = dynamic_cast<TLabel*>(child)) {
    auto* copy = new TLabel(owner);
    copy->SetCaption(from->Caption());
    copy->SetFont(from->Font());
    copy->SetAlignment(from->Alignment());
    copy->SetAutoSize(from->AutoSize());
    copy->SetTransparent(from->Transparent());
    return copy;
  }
  if (auto* from = dynamic_cast<TButton*>(child)) {
    auto* copy = new TButton(owner);
    copy->SetCaption(from->Caption());
    copy->SetFont(from->Font());
    copy->SetShowHint(from->ShowHint());
    copy->SetHint(from->Hint());
    copy->OnClick = from->OnClick;
    copy->OnEnter = from->OnEnter;
    copy->OnExit = from->OnExit;
    return copy;
  }
  if (auto* from = dynamic_cast<TExtSpeedButton*>(child)) {
    auto* copy = new TExtSpeedButton(owner);
    // With false, Visible is left alone: the copy of a hidden button of this class is visible.
    CopySpeedButton(copy, from, false);
    copy->OnDown = from->OnDown;
    return copy;
  }
  if (auto* from = dynamic_cast<TSpeedButton*>(child)) {
    auto* copy = new TSpeedButton(owner);
    CopySpeedButton(copy, from, true);
    return copy;
  }
  // A TExtCheckBox ends up here as well and becomes a plain TCheckBox.
  if (auto* from = dynamic_cast<TCheckBox*>(child)) {
    auto* copy = new TCheckBox(owner);
    CopyCheckBoxLike<TCheckBox>(copy, from);
    return copy;
  }
  // Must be asked for ahead of TRadioButton, its base, whose branch would otherwise take it. The
  // copy gets the caption being shown, but not CaptionGerman.
  if (auto* from = dynamic_cast<TExtRadioButton*>(child)) {
    auto* copy = new TExtRadioButton(owner);
    CopyCheckBoxLike<TRadioButton>(copy, from);
    return copy;
  }
  if (auto* from = dynamic_cast<TRadioButton*>(child)) {
    auto* copy = new TRadioButton(owner);
    CopyCheckBoxLike<TRadioButton>(copy, from);
    return copy;
  }
  if (auto* from = dynamic_cast<TSlider*>(child)) {
    auto* copy = new TSlider(owner);
    copy->SetBtnHeight(from->BtnHeight());
    copy->SetBtnWidth(from->BtnWidth());
    // Max, Min, then Position: the new bounds are in force when the
    // position comes.
    copy->SetMax(from->Max());
    copy->SetMin(from->Min());
    copy->SetMoveRestriction(from->MoveRestriction());
    copy->Number = from->Number;
    copy->SetBtnHeight(from->BtnHeight());
    copy->SetPosition(from->Position());
    // Assigned last, so that the bounds and the position set above call no handler.
    copy->OnChange = from->OnChange;
    return copy;
  }
  if (auto* from = dynamic_cast<TLevelMeter*>(child)) {
    auto* copy = new TLevelMeter(owner);
    copy->SetNumLumisOrange(from->NumLumisOrange());
    copy->SetNumLumisRed(from->NumLumisRed());
    copy->LumiColor = from->LumiColor;
    // The number of segments also depends on the height, which CloneComponents sets later: 163
    // with segments of 5 gives 40.
    copy->SetLumiHeight(from->LumiHeight());
    copy->SetTimerEnable(from->TimerEnable());
    copy->SetTimerInterval(from->TimerInterval());
    copy->SetOn(from->On());
    copy->SetLevelMax(from->GetLevelMax());
    copy->LevelMaxHold = from->LevelMaxHold;
    copy->SetLevel(from->Level());
    return copy;
  }
  if (auto* from = dynamic_cast<TPanel*>(child)) {
    auto* copy = new TPanel(owner);
    copy->SetCaption(from->Caption());
    copy->SetParentColor(from->ParentColor());
    copy->SetFont(from->Font());
    copy->SetAlign(from->Align());
    copy->SetBevelInner(from->BevelInner());
    copy->SetBevelOuter(from->BevelOuter());
    copy->SetBevelWidth(from->BevelWidth());
    return copy;
  }
  if (auto* from = dynamic_cast<TGroupBox*>(child)) {
    auto* copy = new TGroupBox(owner);
    copy->SetAlign(from->Align());
    copy->SetCaption(from->Caption());
    copy->SetFont(from->Font());
    copy->SetCtl3D(from->Ctl3D());
    copy->SetParentCtl3D(from->ParentCtl3D());
    return copy;
  }
  if (auto* from = dynamic_cast<TBevel*>(child)) {
    auto* copy = new TBevel(owner);
    copy->SetAlign(from->Align());
    copy->SetShape(from->Shape());
    copy->SetStyle(from->Style());
    return copy;
  }
  return nullptr;
}

} // namespace

void CloneComponents(TControl* source, TControl* destination, int offsetX, int offsetY,
                     const TCloneHook& hook) {
  TWinControl* from = AsWinControl(source);
  // The copies go with the form; a container on no form lends its owner.
  TComponent* owner = GetParentForm(from);
  if (!owner)
    owner = from->Owner();
  // The messages let through between the copies may free the form, the
  // containers or a copy; the cloning then ends silently.
  TWeakRef<TWinControl> sourceAlive(from);
  TWeakRef<TControl> destinationAlive(destination);
  TWeakRef<TComponent> ownerAlive(owner);
  // A null owner has an empty weak reference from the start, so it must not be taken for one that
  // was freed.
  auto goOn = [&] {
    if (!sourceAlive || !destinationAlive || (owner && !ownerAlive))
      Abort();
  };
  // Collected first and inserted at the end: with one container as source and destination,
  // inserting at once would shift the child indices the loop walks.
  std::vector<TWeakRef<TControl>> copies;
  int count = from->ControlCount();
  // The first test keeps out children added meanwhile; the second stops the loop early when a
  // handler or the hook has removed some.
  for (int i = 0; i < count && i < from->ControlCount(); ++i) {
    ProcessMessages();
    goOn();
    TControl* child = from->Controls(i);
    // Unnamed controls, such as the knobs faders put beside themselves,
    // are not part of the design.
    if (child->Name().empty())
      continue;
    TControl* copy = Copy(child, owner);
    if (!copy)
      throw EComponentError("CloneComponents: Komponentenklasse von " + child->Name() +
                            " nicht implementiert.");
    // A child at 80 with an offset of 162 lands at 242. This precedes the hook, which sees the
    // copy in place and may still move it.
    copy->SetBounds(child->Left() + offsetX, child->Top() + offsetY, child->Width(),
                    child->Height());
    copy->SetTag(child->Tag());
    // The hook runs the window's code: it may drop the copy (clearing it),
    // or free the copy or the control it copies.
    TWeakRef<TControl> childAlive(child);
    TControl* made = copy;
    TWeakRef<TControl> madeAlive(made);
    if (hook)
      hook(child, copy);
    goOn();
    // madeAlive speaks only for the control that Copy made; a replacement from the hook is taken
    // as it is.
    if (!copy || (copy == made && !madeAlive))
      continue;
    copies.emplace_back(copy);
    // If the hook freed the original, there are no children left to read and the copy goes in
    // empty. The offsets are 0 because a child's place is relative to its panel, which has been
    // shifted already.
    if (childAlive && (dynamic_cast<TPanel*>(copy) || dynamic_cast<TGroupBox*>(copy)))
      CloneComponents(child, copy, 0, 0, hook);
  }
  // Examined only now, so an unsuitable destination raises EInvalidCast after the copies are made.
  TWinControl* to = AsWinControl(destination);
  for (TControl* copy : copies) {
    if (copy)
      copy->SetParent(to);
    ProcessMessages();
    goOn();
  }
}
