// Placing the controls of a window's design.
#pragma once

#include <string>

#include "platform/vcl/controls.h"

// Makes a control of type T owned by owner (the form, which frees it), named
// as given (left unnamed when empty), at its bounds within parent, and puts
// it into parent: the step a window's design repeats for each control.
// Inside a TDesignScope the control is loading until the scope ends.
template <class T>
T* Place(TComponent* owner, TWinControl* parent, const std::string& name, int left, int top,
         int width, int height) {
  auto* control = new T(owner);
  if (!name.empty())
    control->SetName(name);
  control->SetBounds(left, top, width, height);
  control->SetParent(parent);
  return control;
}
