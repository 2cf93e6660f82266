// The bilingual controls: standard controls that carry a German and an
// English text. The German one is shown; the English one travels with the
// design and is never shown.
#pragma once

#include <string>

#include "platform/vcl/buttons.h"
#include "platform/vcl/stdctrls.h"

// The caption pair the label, button, check box, radio button and group
// box add to their base.
template <class TBase> class TBilingual : public TBase {
public:
  using TBase::TBase;

  const std::string& CaptionEnglish() const { return FCaptionEnglish; }
  void SetCaptionEnglish(const std::string& value) { FCaptionEnglish = value; }
  const std::string& CaptionGerman() const { return FCaptionGerman; }
  // Stores the text and shows it as the caption.
  void SetCaptionGerman(const std::string& value) {
    FCaptionGerman = value;
    this->SetCaption(value);
  }

private:
  std::string FCaptionEnglish;
  std::string FCaptionGerman;
};

class TExtLabel : public TBilingual<TLabel> {
public:
  using TBilingual::TBilingual;
};

class TExtButton : public TBilingual<TButton> {
public:
  using TBilingual::TBilingual;
};

class TExtCheckBox : public TBilingual<TCheckBox> {
public:
  using TBilingual::TBilingual;
};

class TExtRadioButton : public TBilingual<TRadioButton> {
public:
  using TBilingual::TBilingual;
};

class TExtGroupBox : public TBilingual<TGroupBox> {
public:
  using TBilingual::TBilingual;
};

// A speed button with both captions and both hints, and OnDown: called
// whenever the button goes from up to down, by setting Down or by a click.
class TExtSpeedButton : public TSpeedButton {
public:
  using TSpeedButton::TSpeedButton;

  TNotifyEvent OnDown;

  const std::string& CaptionEnglish() const { return FCaptionEnglish; }
  virtual void SetCaptionEnglish(const std::string& value) { FCaptionEnglish = value; }
  const std::string& CaptionGerman() const { return FCaptionGerman; }
  // Stores the text and shows it as the caption.
  virtual void SetCaptionGerman(const std::string& value);
  const std::string& HintEnglish() const { return FHintEnglish; }
  virtual void SetHintEnglish(const std::string& value) { FHintEnglish = value; }
  const std::string& HintGerman() const { return FHintGerman; }
  // Stores the text and makes it the tool tip.
  virtual void SetHintGerman(const std::string& value);

  void SetDown(bool value) override;

protected:
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  // Calls OnDown if the button went down since it was up.
  void NotifyDown(bool wasDown);

  std::string FCaptionEnglish;
  std::string FCaptionGerman;
  std::string FHintEnglish;
  std::string FHintGerman;
};
