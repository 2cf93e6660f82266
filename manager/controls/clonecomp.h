// Strip cloning: copies of a container's named controls, shifted, for the
// channel strips of further cards.
#pragma once

#include <functional>

#include "platform/vcl/controls.h"

// Called with each copy and the control it copies, which tells the caller
// what the copy stands for; it may change the copy, put another control in
// its place or set it to nullptr, in which case the copy is not inserted
// (and no longer needed by the routine).
using TCloneHook = std::function<void(const TControl* Original, TControl*& Control)>;

// Makes a copy of every named child of source, of the kinds the strips
// use, with the properties that matter for them, offset by (offsetX,
// offsetY), owned by source's form and unnamed; calls the hook with each;
// copies the children of copied panels and group boxes into their copies;
// and finally inserts the copies into destination. Source and destination
// may be the same container: only the children it had at the start are
// copied. Raises EInvalidCast when source or destination holds no controls
// and EComponentError for a named child of another kind; the copies made
// until then stay with the form, uninserted. Pending messages run between
// the copies; when a handler frees the form or a container meanwhile, the
// cloning ends with the silent abort (EAbort).
void CloneComponents(TControl* source, TControl* destination, int offsetX, int offsetY,
                     const TCloneHook& hook);
