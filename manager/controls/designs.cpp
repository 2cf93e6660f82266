/*
 * Makes the manager's own controls known to the design reader under the class names that designs
 * use. One registration is made for each class, giving its name, the name of its base class and
 * the properties and events it adds to that base. Each property comes with a small function that
 * puts the value read into the control, mostly through its setter. The whole list is run through
 * once in the program's life.
 */
#include "manager/controls/designs.h"

#include "manager/controls/Class_b.h"
#include "manager/controls/audioctl32.h"

namespace {

// Adds the two caption properties to a new registration and returns its builder, so that a caller
// can chain further properties, as TExtSpeedButton does with its hints. T needs both caption
// setters.
template <class T>
TDesignClassBuilder<T> RegisterBilingual(const std::string& name, const std::string& base) {
  return RegisterDesignClass<T>(name, base)
      .String("CaptionEnglish", [](T* c, const std::string& v) { c->SetCaptionEnglish(v); })
      .String("CaptionGerman", [](T* c, const std::string& v) { c->SetCaptionGerman(v); });
}

} // namespace

void RegisterOwnControls() {
  static bool registered = false;
  if (registered)
    return;
  // Set before the registrations, so that each later call returns at the check above and no class
  // is registered twice.
  registered = true;
  RegisterBilingual<TExtLabel>("TExtLabel", "TLabel");
  RegisterBilingual<TExtButton>("TExtButton", "TButton");
  RegisterBilingual<TExtCheckBox>("TExtCheckBox", "TCheckBox");
  RegisterBilingual<TExtRadioButton>("TExtRadioButton", "TRadioButton");
  RegisterBilingual<TExtGroupBox>("TExtGroupBox", "TGroupBox");
  RegisterBilingual<TExtSpeedButton>("TExtSpeedButton", "TSpeedButton")
      .String("HintEnglish", [](TExtSpeedButton* c, const std::string& v) { c->SetHintEnglish(v); })
      .String("HintGerman", [](TExtSpeedButton* c, const std::string& v) { c->SetHintGerman(v); })
      .Event("OnDown", &TExtSpeedButton::OnDown);

  RegisterDesignClass<TSlider>("TSlider", "TCustomPanel")
      .Integer("Min", [](TSlider* c, int v) { c->SetMin(v); })
      .Integer("Max", [](TSlider* c, int v) { c->SetMax(v); })
      .Integer("Position", [](TSlider* c, int v) { c->SetPosition(v); })
      .Integer("BtnHeight", [](TSlider* c, int v) { c->SetBtnHeight(v); })
      .Integer("BtnWidth", [](TSlider* c, int v) { c->SetBtnWidth(v); })
      .Integer("MoveRestriction", [](TSlider* c, int v) { c->SetMoveRestriction(v); })
      .Integer("Number", [](TSlider* c, int v) { c->Number = v; })
      .Reference<TCheckBox>("LinkCheck", [](TSlider* c, TCheckBox* v) { c->LinkCheck = v; })
      .Event("OnChange", &TSlider::OnChange);

  RegisterDesignClass<TLumi>("TLumi", "TShape")
      .Color("ColorOn", [](TLumi* c, TColor v) { c->ColorOn = v; })
      .Color("ColorOff", [](TLumi* c, TColor v) { c->ColorOff = v; });
  RegisterDesignClass<TBarGraph>("TBarGraph", "TPanel")
      .Integer("Level", [](TBarGraph* c, int v) { c->SetLevel(v); })
      .Integer("LevelMax", [](TBarGraph* c, int v) { c->SetLevelMax(v); })
      .Integer("LumiHeight", [](TBarGraph* c, int v) { c->SetLumiHeight(v); })
      .Color("LumiColor", [](TBarGraph* c, TColor v) { c->LumiColor = v; });
  // Names TBarGraph as its base, which the statement above has just registered.
  RegisterDesignClass<TLevelMeter>("TLevelMeter", "TBarGraph")
      .Integer("NumLumisRed", [](TLevelMeter* c, int v) { c->SetNumLumisRed(v); })
      .Integer("NumLumisOrange", [](TLevelMeter* c, int v) { c->SetNumLumisOrange(v); })
      .Boolean("TimerEnable", [](TLevelMeter* c, bool v) { c->SetTimerEnable(v); })
      .Integer("TimerInterval",
               [](TLevelMeter* c, int v) {
                 // Checked while the value is still an int: the cast keeps only 16 bits, so 65537
                 // would quietly become 1.
                 if (v < 1 || v > 0xFFFF)
                   throw EReadError("The interval lies from 1 to 65535 ms");
                 c->SetTimerInterval(uint16_t(v));
               })
      .Integer("LevelMaxHold", [](TLevelMeter* c, int v) {
        // Zero is allowed here, unlike in TimerInterval; 65536 is refused because the cast would
        // turn it into 0.
        if (v < 0 || v > 0xFFFF)
          throw EReadError("The hold time lies from 0 to 65535 ms");
        c->LevelMaxHold = uint16_t(v);
      });
}
