// The window menu of the arranged windows, their layout file, and two
// window helpers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/user/winuser.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

// The system-menu command of the item that stands for a component (a
// section check box, a control strip, a window's hints, the About box).
// Each living component has its own: a multiple of 16 from 0x100 up,
// below the system's commands. WM_SYSCOMMAND handlers compare the command,
// masked with 0xFFF0, with it.
UINT SysMenuCommand(TComponent* component);

// Appends to the system menu of the panel's form: a separator, an item per
// check box of the panel (by Left, then Top; checked as the box is), an
// optional separator, a separator, " Fenstersteuerung anzeigen" (checked
// while the panel shows), " Tips anzeigen" (checked while the form shows
// hints), a separator and " Info..." for the About box. Returns the menu.
HMENU AddSysMenuItems(TPanel* panel, TForm* aboutBox, bool extraSeparator);
// Brings the item of a check box, control strip or window up to date:
// text and check mark. Nothing for other components, or none.
void UpdateSysMenuItem(TComponent* component);

// The file of the layouts of the control window and the mixers.
extern const char* const LayoutFileName;

// The layout of a window in an ini file, in the section named by the
// window's caption and the suffix: the state of every named component whose
// Tag holds all bits of tagMask (every one with mask 0) and, with bounds,
// the window's place and size and its hint setting. The file is read once.
// Values read only as far as they are there and are numbers, and are
// applied in component order; a fader's stored position outside its range
// stops the load with its ERangeError. A window that the stored place
// leaves partly off the desktop's screens comes whole onto the nearest
// one. The load lets pending messages run after each component; when a
// handler frees the form meanwhile, the load ends with the silent abort
// (EAbort), so that the code that called it does not go on with a form
// that is gone.
void LoadFormLayout(TForm* form, const std::string& fileName, const std::string& sectionSuffix,
                    intptr_t tagMask, bool withBounds);
// Writes the same values, in one rewrite of the file. A page control
// without an active page ends the save silently (EAbort), with the values
// before it written. Raises EIniFileException when the file cannot be
// written; it then stays as it was.
void SaveFormLayout(TForm* form, const std::string& fileName, const std::string& sectionSuffix,
                    intptr_t tagMask, bool withBounds);

// The layout of one of the windows the user arranges, with every caller's
// parameters: no suffix, tag mask -1, with bounds. It is saved only once it
// was loaded in the window's life, so that a window closed before it ever
// showed (a session that ends first, a window that could not reach the
// driver) leaves the saved layout as it was. A save that fails does not
// hold up the close: its error is shown once the message being handled is
// done (TApplication::HandleExceptionLater).
class TFormLayout {
public:
  TFormLayout(TForm* form, std::string fileName) : FForm(form), FFileName(std::move(fileName)) {}

  // Loads the layout (LoadFormLayout); it counts as loaded once the load
  // has ended, also when an error ended it, unless the form went with it.
  void Load();
  // Saves the layout when it was loaded.
  void Save();

private:
  TForm* FForm;
  std::string FFileName;
  bool FLoaded = false;
};

// Moves the window into or out of the topmost band, without moving, sizing
// or activating it.
void SetWindowOnTop(TForm* form, bool onTop);

// Closes the form the variable holds, if any, clears the variable and frees
// the form: at once when none of its handlers is running, else as soon as
// the last has returned (TForm::Release). A close that raises still frees
// the form, and the exception goes on.
template <class T> void CloseAndFreeForm(T*& form) {
  if (!form)
    return;
  TWeakRef<TForm> closing(form);
  form = nullptr;
  try {
    closing->Close();
  } catch (...) {
    if (closing)
      closing->Release();
    throw;
  }
  if (closing)
    closing->Release();
}
