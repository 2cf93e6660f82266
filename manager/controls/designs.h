// The designs of the manager's windows: each window's design is a text in
// a file of its own beside its unit (Unit.form), compiled into the class
// the window derives from (Unit_design.h), and read with the manager's own
// controls known.
#pragma once

#include "platform/vcl/designtext.h"

// Makes the bilingual controls, the fader and the meters classes that
// designs may name; once, on the first call.
void RegisterOwnControls();

// Reads the window's compiled design (see platform/vcl/designtext.h).
template <class W> void ReadWindowDesign(W* window) {
  RegisterOwnControls();
  ReadDesign(window);
}
