// A form's controls as a screen reader knows them: their list, what each
// is, and a screen reader's actions and focus, done from the message loop.
#include "platform/vcl/forms.h"

#include "platform/user/msgloop.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The controls of a container, and theirs, in the order of the parent
// tree.
void Walk(TWinControl* container, const std::function<bool(TControl*)>& visit) {
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* c = container->Controls(i);
    if (!visit(c))
      return;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      Walk(w, visit);
  }
}

// Whether a screen reader lists the control: it has a role and does not
// only draw.
bool Listed(const TControl* c) {
  TAccessibleNode node;
  c->DescribeAccessible(node);
  return node.Role != TAccessibleRole::None && !c->AccessibleHidden();
}

// The short part of a hint: before a "|".
std::string ShortHint(const std::string& hint) {
  return hint.substr(0, hint.find('|'));
}

} // namespace

TControl* TForm::FindAccessible(uint64_t id) {
  TControl* found = nullptr;
  Walk(this, [&](TControl* c) {
    if (c->AccessibleId() == id)
      found = c;
    return !found;
  });
  return found;
}

std::vector<uint64_t> TForm::AccessibleControls() {
  std::vector<uint64_t> ids;
  Walk(this, [&](TControl* c) {
    if (Listed(c))
      ids.push_back(c->AccessibleId());
    return true;
  });
  return ids;
}

std::vector<uint64_t> TForm::AccessibleChildren(uint64_t parent) {
  std::vector<uint64_t> ids;
  auto* container = parent ? dynamic_cast<TWinControl*>(FindAccessible(parent)) : this;
  std::function<void(TWinControl*)> collect = [&](TWinControl* w) {
    for (int i = 0; i < w->ControlCount(); ++i) {
      TControl* c = w->Controls(i);
      if (Listed(c))
        ids.push_back(c->AccessibleId());
      else if (auto* inner = dynamic_cast<TWinControl*>(c))
        collect(inner);
    }
  };
  if (container)
    collect(container);
  return ids;
}

uint64_t TForm::AccessibleParent(uint64_t id) {
  TControl* c = FindAccessible(id);
  for (TControl* p = c ? c->Parent() : nullptr; p && p != this; p = p->Parent())
    if (Listed(p))
      return p->AccessibleId();
  return 0;
}

bool TForm::DescribeAccessible(uint64_t id, TAccessibleNode& node) {
  TControl* c = FindAccessible(id);
  if (!c)
    return false;
  node = TAccessibleNode();
  for (const TControl* p = c; p; p = p->Parent()) {
    node.Enabled = node.Enabled && p->Enabled();
    node.Visible = node.Visible && p->Visible();
  }
  node.Enabled = node.Enabled && !HeldByModal();
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    node.Focusable = w->TabStop() && w->CanFocus();
    node.Focused = FActiveControl == w;
  }
  TPoint origin = c->Parent()->OriginIn(this);
  node.Bounds = c->BoundsRect().Offset(origin.X, origin.Y);
  // The caption names the control; a control without one is named by the
  // label that focuses it, else by its hint, as is one with a one-letter
  // caption (the mixers' "M"); the hint describes the others.
  std::string caption = CaptionName(c->Caption());
  if (caption.empty() && c->AccessibleName().empty())
    Walk(this, [&](TControl* other) {
      auto* label = dynamic_cast<TCustomLabel*>(other);
      if (label && label->FocusControl() == c)
        caption = CaptionName(label->Caption());
      return caption.empty();
    });
  std::string hint = ShortHint(c->Hint());
  node.Name = !c->AccessibleName().empty()         ? c->AccessibleName()
              : caption.size() > 1 || hint.empty() ? caption
                                                   : hint;
  if (hint != node.Name)
    node.Description = hint;
  c->DescribeAccessible(node);
  return true;
}

void TForm::AccessibleAction(uint64_t id) {
  if (HandleAllocated())
    PostMessageA(Handle(), CM_ACCESSIBLE, 0, LPARAM(id));
}

void TForm::AccessibleFocus(uint64_t id) {
  if (HandleAllocated())
    PostMessageA(Handle(), CM_ACCESSIBLE, 1, LPARAM(id));
}

// A screen reader's action reaches only what the user could reach: a
// control that is shown and enabled, with its parents, on a window that no
// modal run holds. It is looked at as the action comes to be done.
void TForm::AccessibleMessage(const TMessage& Message) {
  TControl* c = FindAccessible(uint64_t(Message.LParam));
  TAccessibleNode node;
  if (!c || !DescribeAccessible(c->AccessibleId(), node) || !node.Enabled || !node.Visible)
    return;
  if (Message.WParam == 1) {
    if (auto* w = dynamic_cast<TWinControl*>(c))
      w->SetFocus();
  } else {
    c->AccessiblePress();
  }
}

TAccessibleWindowRole TForm::AccessibleWindowRole() const {
  return FBorderStyle == bsDialog ? TAccessibleWindowRole::Dialog : TAccessibleWindowRole::Frame;
}

void TForm::NotifyAccessible(uint64_t id, TAccessibleChange change) {
  if (FNative)
    FNative->AccessibleChanged(id, change);
}

// A screen reader hears only of what it lists.
void TForm::ControlAccessibleChanged(TControl* control, TAccessibleChange change) {
  if (FNative && Listed(control))
    NotifyAccessible(control->AccessibleId(), change);
}
