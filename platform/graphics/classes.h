// The component model: objects, components with their owner, and events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject {
public:
  virtual ~TObject() = default;
  // Runs BeforeDestruction, then deletes the object. Owners free what they
  // own this way, and so should everyone else.
  void Free();

protected:
  // Runs while the object is still whole, before any destructor.
  virtual void BeforeDestruction() {}
};

// Events are copied by value: a copied event calls the same handler of the
// same object.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TComponentStateFlag : uint32_t {
  csLoading = 1,
  csDestroying = 2,
};

// A component belongs to its owner, which frees it. Owned components are
// kept in creation order; a component that is freed leaves its owner's list,
// so nothing is freed twice.
class TComponent : public TObject {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return FName; }
  // Raises EComponentError for a name that is no identifier or that another
  // component of the same owner already has.
  void SetName(const std::string& value);
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t value) { FTag = value; }
  TComponent* Owner() const { return FOwner; }

  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(size_t(index)); }
  TComponent* FindComponent(const std::string& name) const;
  uint32_t ComponentState() const { return FState; }

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  // Asks that the component be told, through its Notification with
  // inserted false, when this one goes. Either may go first.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Called once a design has been loaded, with csLoading cleared.
  virtual void Loaded();

  // Frees the component later, from the message loop: once the messages
  // pending now have been handled and no handler of the window it sits on
  // is on the stack any more, whatever loops ran in between. So a handler
  // may release its own control or window and go on, and what a loop of
  // the class library walks stays whole until the loop is done. A
  // component on no window goes when its turn in the loop comes. Safe to
  // call more than once; one that goes before its time (with its owner,
  // say) is simply gone. The class library's controls carry it out
  // (platform/vcl/release.cpp), where the message loop is known.
  void Release();

  // What weak references to the component share: the component, or
  // nullptr once its destruction has begun. Made when first asked for.
  const std::shared_ptr<TComponent*>& Life() const;

protected:
  // Told when a component owned by this one comes or goes.
  virtual void Notification(TComponent* /*component*/, bool /*inserted*/) {}

private:
  friend class TDesignScope;
  std::string FName;
  intptr_t FTag = 0;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  uint32_t FState = 0;
  mutable std::shared_ptr<TComponent*> FLife;
};

// A reference to a component that clears itself when the component goes,
// so that code which runs handlers (a message loop, input routing, layout
// loading) can tell afterwards whether what it works on is still there:
//
//   TWeakRef<TForm> self(this);
//   OnClick(this);            // may free the form
//   if (!self)
//     return;
//
// It reads nullptr from the moment the component's destruction begins.
// Copying costs a reference count; the component pays one small block,
// made the first time a reference to it is taken. For the user-interface
// thread, like the components themselves.
template <class T> class TWeakRef {
public:
  TWeakRef() = default;
  TWeakRef(T* component) {
    if (component)
      FLife = component->Life();
  }
  T* Get() const { return FLife && *FLife ? static_cast<T*>(*FLife) : nullptr; }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }

private:
  std::shared_ptr<TComponent*> FLife;
};

// The scope in which a window's design is built: every component created
// inside it with the root (directly or through owned components) is marked
// as loading; at the end of the scope each gets Loaded(), in creation order.
// A component that a Loaded() before it freed is skipped, as is one that
// is no longer loading. When the scope ends by an exception, the design
// failed and nothing gets Loaded(); an exception from a Loaded() reaches
// the code that built the design.
class TDesignScope {
public:
  explicit TDesignScope(TComponent* root);
  ~TDesignScope() noexcept(false);
  TDesignScope(const TDesignScope&) = delete;
  TDesignScope& operator=(const TDesignScope&) = delete;

  // The scope open on this thread, or nullptr.
  static TDesignScope* Current();
  void Register(TComponent* component);

private:
  TDesignScope* FOuter;
  int FUncaught;
  std::vector<TWeakRef<TComponent>> FLoading;
};
