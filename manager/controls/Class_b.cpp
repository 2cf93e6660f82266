/*
 * Passes the German texts on to the caption and hint, and calls OnDown by comparing Down before
 * and after the base handles a set or click.
 */
#include "manager/controls/Class_b.h"

void TExtSpeedButton::SetCaptionGerman(const std::string& value) {
  FCaptionGerman = value;
  SetCaption(value);
}

void TExtSpeedButton::SetHintGerman(const std::string& value) {
  FHintGerman = value;
  SetHint(value);
}

void TExtSpeedButton::NotifyDown(bool wasDown) {
  if (Down() && !wasDown && OnDown)
    OnDown(this);
}

void TExtSpeedButton::SetDown(bool value) {
  bool wasDown = Down();
  TSpeedButton::SetDown(value);
  NotifyDown(wasDown);
}

void TExtSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Read before the base call, which may change Down.
  bool wasDown = Down();
  // The click's handler may free the button.
  TWeakRef<TExtSpeedButton> self(this);
  TSpeedButton::MouseUp(Button, Shift, X, Y);
  if (self)
    NotifyDown(wasDown);
}
