// The deferred free of components (TComponent::Release). A released
// component waits in a list; its request, posted behind the messages pending
// at the release, makes it due; a due component goes as soon as no handler
// of its window is on the stack, which is when the request arrives or when
// the last handler of the window returns (THandlerScope).
#include <algorithm>
#include <vector>

#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"
#include "platform/vcl/controls.h"

namespace {

struct TReleased {
  TWeakRef<TComponent> Component;
  WPARAM Ticket;
  bool Due;
};

// The window the requests come to, beside every form; not a top-level one,
// so that broadcasts pass it by.
class TReleaser : public TWindowTarget {
public:
  TReleaser() : Handle(AllocateWindowHandle(this, false)) {}
  ~TReleaser() override { ReleaseWindowHandle(Handle); }
  TReleaser(const TReleaser&) = delete;
  TReleaser& operator=(const TReleaser&) = delete;

  LRESULT WindowProc(UINT, WPARAM ticket, LPARAM) override {
    for (TReleased& r : List)
      if (r.Ticket == ticket)
        r.Due = true;
    FreeReleasedComponents();
    return 0;
  }

  const HWND Handle;
  std::vector<TReleased> List;
  WPARAM LastTicket = 0;
};

TReleaser& Releaser() {
  static TReleaser releaser;
  return releaser;
}

// The window a component sits on: the top of the parent chain of the
// first control along its owner chain (a control on no parent that has a
// window of its own is that window).
const TWinControl* WindowOf(const TComponent* component) {
  for (const TComponent* c = component; c; c = c->Owner()) {
    const auto* control = dynamic_cast<const TControl*>(c);
    if (!control)
      continue;
    while (control->Parent())
      control = control->Parent();
    if (const auto* window = dynamic_cast<const TWinControl*>(control))
      return window;
  }
  return nullptr;
}

bool InUse(const TComponent* component) {
  const TWinControl* window = WindowOf(component);
  return window && window->HandlerDepth() > 0;
}

} // namespace

void TComponent::Release() {
  if (FState & csDestroying)
    return;
  TReleaser& releaser = Releaser();
  if (std::any_of(releaser.List.begin(), releaser.List.end(),
                  [this](const TReleased& r) { return r.Component.Get() == this; }))
    return;
  WPARAM ticket = ++releaser.LastTicket;
  // A request the queue refuses (it is full) leaves the component due at
  // once: it goes when the next request arrives or a window's handlers end.
  bool posted = PostMessageA(releaser.Handle, WM_USER, ticket, 0) != FALSE;
  releaser.List.push_back({this, ticket, !posted});
}

void FreeReleasedComponents() {
  // Freeing runs destructors and OnDestroy handlers, which may release or
  // free more: the list is looked at anew after each.
  std::vector<TReleased>& list = Releaser().List;
  for (;;) {
    std::erase_if(list, [](const TReleased& r) { return !r.Component; });
    auto due = std::find_if(list.begin(), list.end(),
                            [](const TReleased& r) { return r.Due && !InUse(r.Component); });
    if (due == list.end())
      return;
    TComponent* component = due->Component;
    list.erase(due);
    component->Free();
  }
}
