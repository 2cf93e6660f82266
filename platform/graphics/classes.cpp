/*
 * Builds ownership trees of components and tells components created during the building of a
 * design when it is complete. A component joins its owner's list and the thread's open design
 * scope as it is constructed, and its destructor clears weak references, notifies its partners,
 * frees what it owns and leaves its owner, in that order. Scopes nest through a per-thread
 * pointer, so they must close in reverse order of opening.
 */
#include "platform/graphics/classes.h"

#include <algorithm>
#include <exception>

#include "platform/graphics/sysutils.h"
#include "platform/win/text.h"

namespace {

thread_local TDesignScope* CurrentScope = nullptr;

bool IsIdentifier(const std::string& s) {
  if (s.empty())
    return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(s[0]))
    return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

} // namespace

void TObject::Free() {
  BeforeDestruction();
  delete this;
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner)
    AOwner->InsertComponent(this);
  if (CurrentScope)
    CurrentScope->Register(this);
}

TComponent::~TComponent() {
  if (FLife)
    *FLife = nullptr;
  FState |= csDestroying;
  // Each pair is unlinked before the call, and the list is read afresh every round, so
  // Notification may change it. This object's derived parts are already destroyed here, so a
  // receiver may use it only as a TComponent.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(c->FFreeNotifies, this);
    c->Notification(this, false);
  }
  // Free what this component owns, the last created first; each one takes
  // itself off the list as it goes.
  while (!FComponents.empty())
    FComponents.back()->Free();
  if (FOwner)
    FOwner->RemoveComponent(this);
}

const std::shared_ptr<TComponent*>& TComponent::Life() const {
  if (!FLife)
    FLife = std::make_shared<TComponent*>(const_cast<TComponent*>(this));
  return FLife;
}

void TComponent::SetName(const std::string& value) {
  if (value == FName)
    return;
  if (!value.empty() && !IsIdentifier(value))
    throw EComponentError("'" + value + "' is not a valid component name");
  if (!value.empty() && FOwner) {
    TComponent* other = FOwner->FindComponent(value);
    if (other && other != this)
      throw EComponentError("A component named " + value + " already exists");
  }
  FName = value;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty())
    return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name))
      return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->FOwner)
    component->FOwner->RemoveComponent(component);
  FComponents.push_back(component);
  component->FOwner = this;
  Notification(component, true);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it == FComponents.end())
    return;
  FComponents.erase(it);
  component->FOwner = nullptr;
  Notification(component, false);
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this)
    return;
  // Both sides list each other, so whichever goes first can remove itself from the other; the
  // searches keep repeated requests from adding duplicates.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
  if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) ==
      component->FFreeNotifies.end())
    component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  std::erase(FFreeNotifies, component);
  std::erase(component->FFreeNotifies, this);
}

// An override has to call this one, or csLoading stays set and later scopes ignore the component.
void TComponent::Loaded() {
  FState &= ~csLoading;
}

TDesignScope::TDesignScope(TComponent* root)
    : FOuter(CurrentScope), FUncaught(std::uncaught_exceptions()) {
  CurrentScope = this;
  Register(root);
}

TDesignScope::~TDesignScope() noexcept(false) {
  // The outer scope is put back first, so components created by a Loaded() below register there,
  // if there is one.
  CurrentScope = FOuter;
  // Comparing with the count at construction, not with zero, lets a scope opened during another
  // exception's unwinding still finish normally.
  if (std::uncaught_exceptions() > FUncaught)
    return;
  // Loaded() may free components of the list (a bar graph rebuilds its
  // segments) and make new ones, which are not part of this design.
  std::vector<TWeakRef<TComponent>> loading;
  loading.swap(FLoading);
  for (TComponent* c : loading)
    if (c && (c->ComponentState() & csLoading))
      c->Loaded();
}

TDesignScope* TDesignScope::Current() {
  return CurrentScope;
}

void TDesignScope::Register(TComponent* component) {
  // A component already loading stays on the list that has it, so a root created inside an outer
  // scope gets its Loaded() when that scope ends.
  if (component->FState & csLoading)
    return;
  component->FState |= csLoading;
  FLoading.emplace_back(component);
}
