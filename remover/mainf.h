// The remover's window and the removal it runs: the driver's registry
// entries, its system.ini sections and control.ini entry, the driver and
// manager files and the setup information files that name the driver.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "remover/mainf_design.h"

// The window posts itself this on activation; its handler runs the removal.
constexpr UINT UM_START_REMOVAL = WM_USER + 1;

// The texts of the removal's error codes: 1 a registry key (named by key),
// 2 the private driver files, 3 system.ini, 4 control.ini, 5 the .inf
// files; any other code is given as a number.
std::string RemoveErrorText(int32_t code, const std::string& key = "");

// A step of the removal that failed and stops it.
class ERemoveError : public Exception {
public:
  explicit ERemoveError(int32_t code, const std::string& key = "");
  int32_t Code;
};

// The folders the removal names its files in.
struct TRemovalFolders {
  std::string System;  // the Windows system directory
  std::string Windows; // the Windows directory
};

// How the kernel names a folder (GetSystemDirectoryA, GetWindowsDirectoryA).
using TFolderFunction = UINT (*)(LPSTR lpBuffer, UINT uSize);
// The folder, asked with a buffer large enough for it; empty when the
// function gives none.
std::string KernelFolder(TFolderFunction get);

// Whether a line of the text file names the driver's module, in any case.
// Raises EInOutError when the file cannot be read.
bool InfMentionsDriver(const std::string& fileName);

class TfrmMain : public TForm, public TfrmMainDesign {
public:
  explicit TfrmMain(TComponent* AOwner);
  ~TfrmMain() override;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  // Takes the driver off the machine, once per start of the program, and
  // closes the window at the end.
  void RunRemoval();

  // Where the removal finds its files; given before the window is shown.
  TRemovalFolders Folders;

private:
  bool FRemovalStarted = false;
};

extern TfrmMain* frmMain;
// Set when the user asked for the restart at the end of the removal.
extern bool RebootRequested;
