// A window with the meter sections of four cards, as the input mixer lays
// them out: 16 peak meters, shown.
#pragma once

#include <vector>

#include "manager/controls/audioctl32.h"
#include "platform/vcl/forms.h"

struct TMeterWindow {
  static constexpr int MeterCount = 16;
  TForm* Form;
  std::vector<TLevelMeter*> LevelMeters;

  TMeterWindow() {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 4 * 162 + 27, 491);
    for (int i = 0; i < MeterCount; ++i) {
      auto* meter = new TLevelMeter(Form);
      meter->SetBounds(6 + 162 * (i / 4) + 80 * (i % 4 / 2) + 22 * (i % 2), 6, 18, 163);
      meter->SetLumiHeight(5);
      meter->SetNumLumisRed(1);
      meter->SetNumLumisOrange(12);
      meter->SetTimerInterval(40);
      meter->LevelMaxHold = 3000;
      meter->SetParent(Form);
      LevelMeters.push_back(meter);
    }
    Form->Show();
  }
  ~TMeterWindow() { Form->Free(); }
  TMeterWindow(const TMeterWindow&) = delete;
  TMeterWindow& operator=(const TMeterWindow&) = delete;
};
