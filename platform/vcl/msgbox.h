// The message box as the platform draws it, on every desktop: a dialog
// with the caption, the icon the flags name (hand, question, exclamation,
// asterisk), the text with its line breaks (long lines wrapped at blanks)
// and the buttons of the flags, the default one focused. Enter presses the
// focused button, Esc and the close button answer Cancel where the box has
// it (OK in a box with OK alone); boxes without either cannot be closed
// otherwise. The box never holds up the end of the session, which closes
// it.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// The icon of a message box: 32 × 32 pixels drawn for MB_ICONHAND,
// MB_ICONQUESTION, MB_ICONEXCLAMATION or MB_ICONASTERISK.
class TMessageBoxIcon : public TControl {
public:
  TMessageBoxIcon(TComponent* AOwner, UINT kind);

protected:
  void Paint(TCanvas& canvas) override;

private:
  UINT FKind;
};

// Lines of text, drawn one under the other in the control's font; a
// screen reader reads the text it was made from.
class TMessageText : public TControl {
public:
  TMessageText(TComponent* AOwner, std::vector<std::string> lines);
  const std::vector<std::string>& Lines() const { return FLines; }
  void DescribeAccessible(TAccessibleNode& node) const override {
    node.Role = TAccessibleRole::Label;
  }

protected:
  void Paint(TCanvas& canvas) override;

private:
  std::vector<std::string> FLines;
};

class TMessageBoxForm : public TForm {
public:
  TMessageBoxForm(const std::string& text, const std::string& caption, UINT flags);

  TMessageBoxIcon* Icon() const { return FIcon; }
  TMessageText* Text() const { return FText; }
  // The buttons in the order shown; each one's ModalResult is its answer.
  const std::vector<TButton*>& Buttons() const { return FButtons; }

  // Shows the box modally and returns the answer (IDOK, IDYES ...).
  int Execute();
  // Clicks the button of the answer once the messages pending now have been
  // handled.
  void AnswerLater(int answer);
  // An alert, whose text a screen reader reads as it opens.
  TAccessibleWindowRole AccessibleWindowRole() const override {
    return TAccessibleWindowRole::Alert;
  }

private:
  UINT FFlags;
  TMessageBoxIcon* FIcon = nullptr;
  TMessageText* FText = nullptr;
  std::vector<TButton*> FButtons;
};

// The text split at its line breaks (CR LF, LF or CR) and wrapped at
// blanks where a line is wider than maxWidth in the font.
std::vector<std::string> MessageLines(const std::string& text, const TFont& font, int maxWidth);

// Runs a box of its own for MessageBoxA (see TMessageBoxRunner); the
// application sets it as the desktop's runner.
int RunMessageBoxForm(HWND owner, const std::string& text, const std::string& caption, UINT flags,
                      int answer);
