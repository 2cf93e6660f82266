// The designs of the manager's windows: each window's design is a text in
// a file of its own beside its unit (Unit.form), built into the program as
// the array UnitDesign, and read with the manager's own controls known.
#pragma once

#include <string>
#include <string_view>

#include "platform/vcl/designtext.h"

// Reads a window's design (see platform/vcl/designtext.h), with the
// bilingual controls, the fader and the meters among the classes it may
// name.
void ReadWindowDesign(TComponent* root, std::string_view text, const TDesignHandlers& handlers,
                      const std::string& designName);
