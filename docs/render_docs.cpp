// Renders the pictures of the documentation: the about box, a sample of
// every control kind, and a mixer strip with lit meters and faders.
//
//   tarvox_docshots <folder>
#include <cstdio>
#include <string>

#include "manager/controls/Class_b.h"
#include "manager/controls/audioctl32.h"
#include "manager/shell/about.h"
#include "platform/display/qt/render.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/design.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/stdctrls.h"

namespace {

// A control placed on the sample, with its caption.
template <class T>
T* Add(TForm* form, TWinControl* parent, int left, int top, int width, int height,
       const std::string& caption = "") {
  T* control = Place<T>(form, parent, "", left, top, width, height);
  // Most panels, meters and sliders pass no caption; for them SetCaption is never called and the
  // control keeps the caption its class starts with.
  if (!caption.empty())
    control->SetCaption(caption);
  return control;
}

// Every control kind of the platform and of the manager, in the states
// worth seeing.
TForm* ControlsSample() {
  // The controls below are owned by this form, so they go when it is freed. The builder returns it
  // shown but not freed; Save does that.
  auto* form = new TForm(nullptr);
  form->SetCaption("Steuerelemente");
  form->SetBorderStyle(bsSingle);
  form->SetClientWidth(560);
  form->SetClientHeight(330);
  form->Font()->SetName("Arial");
  form->Font()->SetHeight(-11);

  // Positions are relative to the parent: the boxes at left 10 lie inside this group, while the
  // form is passed along only as their owner.
  auto* checks = Add<TGroupBox>(form, form, 8, 4, 170, 150, " Kästchen ");
  Add<TCheckBox>(form, checks, 10, 18, 150, 17, "&Unchecked");
  Add<TCheckBox>(form, checks, 10, 38, 150, 17, "&Checked")->SetChecked(true);
  auto* grey = Add<TCheckBox>(form, checks, 10, 58, 150, 17, "&Grayed");
  grey->SetAllowGrayed(true);
  grey->SetState(cbGrayed);
  auto* off = Add<TCheckBox>(form, checks, 10, 78, 150, 17, "&Disabled");
  off->SetChecked(true);
  off->SetEnabled(false);
  // Both radio buttons share the group box as parent, which makes them one group: checking this
  // one leaves the other off.
  Add<TRadioButton>(form, checks, 10, 100, 150, 17, "&Radio on")->SetChecked(true);
  Add<TRadioButton>(form, checks, 10, 120, 150, 17, "R&adio off");

  auto* buttons = Add<TPanel>(form, form, 186, 8, 180, 146);
  buttons->SetBevelInner(bvRaised);
  buttons->SetBevelOuter(bvLowered);
  Add<TButton>(form, buttons, 8, 8, 75, 25, "OK")->SetDefault(true);
  auto* pressed = Add<TButton>(form, buttons, 92, 8, 75, 25, "&Pressed");
  Add<TButton>(form, buttons, 8, 40, 75, 25, "Disabled")->SetEnabled(false);
  auto* up = Add<TSpeedButton>(form, buttons, 92, 44, 20, 16, "M");
  // A speed button stays down only when its group index is not 0, so the index is set before
  // SetDown. Each button has a group of its own, so one being down does not release another, and
  // AllowAllUp permits a lone button to be up.
  up->SetGroupIndex(1);
  up->SetAllowAllUp(true);
  auto* down = Add<TSpeedButton>(form, buttons, 116, 44, 20, 16, "M");
  down->SetGroupIndex(2);
  down->SetAllowAllUp(true);
  down->SetDown(true);
  auto* flat = Add<TSpeedButton>(form, buttons, 140, 44, 20, 16, "F");
  flat->SetFlat(true);
  flat->SetGroupIndex(3);
  flat->SetAllowAllUp(true);
  flat->SetDown(true);
  Add<TEdit>(form, buttons, 8, 76, 160, 21)->SetText("Eingabe");
  auto* list = Add<TComboBox>(form, buttons, 8, 106, 160, 21);
  list->SetItems({"Auto", "Manuell"});
  list->SetItemIndex(0);

  auto* shapes = Add<TPanel>(form, form, 374, 8, 178, 146);
  shapes->SetBevelOuter(bvLowered);
  // Width and height 0 are enough here, as the label sizes itself to its caption.
  Add<TLabel>(form, shapes, 8, 6, 0, 0, "Left label");
  auto* right = Add<TLabel>(form, shapes, 8, 22, 160, 13, "Right label");
  // Without this the label would shrink to its text, and right alignment within the 160 pixels
  // would not show.
  right->SetAutoSize(false);
  right->SetAlignment(taRightJustify);
  Add<TLabel>(form, shapes, 8, 38, 0, 0, "Disabled label")->SetEnabled(false);
  Add<TBevel>(form, shapes, 8, 56, 76, 30)->SetShape(bsBox);
  Add<TBevel>(form, shapes, 92, 56, 76, 30)->SetShape(bsFrame);
  Add<TBevel>(form, shapes, 8, 90, 160, 9)->SetShape(bsBottomLine);
  auto* shape = Add<TShape>(form, shapes, 8, 104, 60, 34);
  shape->Brush()->SetColor(clAqua);
  auto* circle = Add<TShape>(form, shapes, 80, 104, 34, 34);
  circle->SetShape(stCircle);
  circle->Brush()->SetColor(clYellow);
  auto* own = Add<TExtCheckBox>(form, shapes, 120, 112, 54, 17);
  own->SetCaptionEnglish("&Link");
  own->SetCaptionGerman("&Link");
  own->SetChecked(true);

  auto* pages = Add<TPageControl>(form, form, 8, 162, 250, 160);
  for (const char* caption : {"Audio", "Midi"}) {
    auto* page = new TTabSheet(form);
    page->SetCaption(caption);
    // Joining the page control must come before Pages(0) is used below, both for the active page
    // and as the scroll box's parent.
    page->SetPageControl(pages);
  }
  pages->SetActivePage(pages->Pages(0));
  auto* scroll = Add<TScrollBox>(form, pages->Pages(0), 8, 8, 224, 110);
  // Wider than its box on purpose: 4 + 330 exceeds 224, so there is something to scroll sideways,
  // while 4 + 80 stays within the height of 110.
  auto* wide = Add<TPanel>(form, scroll, 4, 4, 330, 80, "Breiter als die Box");
  wide->SetColor(clSilver);

  // A fader strip and meters, lit.
  auto* strip = Add<TPanel>(form, form, 266, 162, 286, 160);
  strip->SetBevelOuter(bvLowered);
  strip->SetColor(clSilver);
  int levels[] = {32767, 23197, 10362, 1036};
  for (int i = 0; i < 4; ++i) {
    // A pitch of 22 for meters 18 wide leaves gaps of 4: lefts 8, 30, 52 and 74. The held meter
    // continues the row at 96.
    auto* meter = Add<TLevelMeter>(form, strip, 8 + 22 * i, 6, 18, 147);
    meter->SetLumiHeight(5);
    meter->SetNumLumisRed(1);
    meter->SetNumLumisOrange(12);
    meter->SetLevel(levels[i]);
  }
  auto* held = Add<TLevelMeter>(form, strip, 96, 6, 18, 147);
  held->SetLumiHeight(5);
  held->SetNumLumisRed(1);
  held->SetNumLumisOrange(12);
  held->SetTimerInterval(40);
  held->LevelMaxHold = 3000;
  held->SetLevel(32767);
  for (int i = 0; i < 20; ++i)
    held->Perform(0x401, 0, 0);
  auto* bar = Add<TBarGraph>(form, strip, 122, 6, 18, 147);
  bar->SetOn(true);
  // The bottom, middle and top of the range 31 to 164 set below; the middle, 97.5, is rounded up
  // to 98.
  int positions[] = {31, 98, 164};
  for (int i = 0; i < 3; ++i) {
    auto* fader = Add<TSlider>(form, strip, 164 + 40 * i, 12, 4, 112);
    // The range is set before the position, so that 164 is measured against these limits and not
    // those a new slider starts with.
    fader->SetMax(164);
    fader->SetMin(31);
    fader->SetPosition(positions[i]);
    fader->SetBtnHeight(26);
    fader->SetBtnWidth(18);
    fader->SetMoveRestriction(6);
  }
  // The pressed button: held down by the mouse while the picture is taken.
  form->Show();
  // The button is at 92, 8 in a panel at 186, 8, so its origin in the form is 278, 16 and the
  // press lands at 288, 26, well inside its 75 by 25 pixels. No release follows, which keeps it
  // down for the picture.
  TPoint at = pressed->OriginIn(form);
  form->MouseInput(maDown, mbLeft, ssLeft, at.X + 10, at.Y + 10);
  return form;
}

// A channel pair of the output mixer, laid out as designed.
TForm* MixerStrip() {
  auto* form = new TForm(nullptr);
  form->SetCaption("Tarvo 4-M Outputs");
  form->SetBorderStyle(bsSingle);
  form->SetClientWidth(179);
  form->SetClientHeight(380);
  form->Font()->SetName("Arial");
  form->Font()->SetHeight(-11);
  auto* meters = Add<TPanel>(form, form, 6, 6, 155, 185);
  meters->SetBevelOuter(bvNone);
  auto* pair = Add<TPanel>(form, meters, 0, 0, 53, 185);
  pair->SetColor(clSilver);
  int levels[] = {29204, 16422};
  for (int i = 0; i < 2; ++i) {
    auto* meter = Add<TLevelMeter>(form, pair, 6 + 22 * i, 6, 18, 163);
    meter->SetLumiHeight(5);
    meter->SetNumLumisRed(1);
    meter->SetNumLumisOrange(12);
    meter->SetLevel(levels[i]);
  }
  // The scale beside the meters is not linear, so each top is given by hand: -10 to -20 takes 48
  // pixels, -30 to -40 only 16.
  struct TMark {
    const char* Text;
    int Top;
  } marks[] = {{"0", 3},     {"-5", 24},   {"-10", 48},  {"-20", 96},
               {"-30", 128}, {"-40", 144}, {"-60", 156}, {"dB", 171}};
  for (const TMark& m : marks) {
    auto* l = Add<TLabel>(form, meters, 57, m.Top, 20, 13, m.Text);
    // A fixed width of 20 with right alignment lines the numbers up at one right edge, whatever
    // their length.
    l->SetAutoSize(false);
    l->SetAlignment(taRightJustify);
  }
  auto* sliders = Add<TPanel>(form, form, 6, 191, 155, 180);
  sliders->SetBevelOuter(bvNone);
  auto* faders = Add<TPanel>(form, sliders, 0, 0, 53, 179);
  faders->SetColor(clSilver);
  // One fader at the top of the range 4 to 127, the other about its middle.
  int positions[] = {127, 66};
  for (int i = 0; i < 2; ++i) {
    auto* fader = Add<TSlider>(form, faders, 12 + 24 * i, 12, 4, 112);
    fader->SetMax(127);
    fader->SetMin(4);
    fader->SetPosition(positions[i]);
    fader->SetBtnHeight(26);
    fader->SetBtnWidth(18);
    fader->SetMoveRestriction(6);
    // Centred under its fader: 4 + 20 / 2 and 12 + 4 / 2 are both 14, and the shared pitch of 24
    // keeps the second pair aligned.
    auto* mute = Add<TSpeedButton>(form, faders, 4 + 24 * i, 134, 20, 16, "M");
    // Groups 1 and 2, so that the two mutes switch independently; only the second is shown down.
    mute->SetGroupIndex(1 + i);
    mute->SetAllowAllUp(true);
    mute->SetDown(i == 1);
  }
  Add<TCheckBox>(form, faders, 19, 157, 15, 17)->SetChecked(true);
  // The first element names std::pair so that the list's type can be deduced. The texts are single
  // character codes meant for the Symbol font set below; in Arial they would show as letters.
  for (auto [text, left] : {std::pair{"\xEB", 9}, {"\xFB", 34}}) {
    auto* corner = Add<TLabel>(form, faders, left, 154, 10, 20, text);
    corner->Font()->SetName("Symbol");
    corner->Font()->SetHeight(-16);
    corner->SetTransparent(true);
  }
  form->Show();
  return form;
}

// Takes over the form and frees it whether or not the picture could be written, so a caller must
// not use it afterwards.
bool Save(TForm* form, const std::string& path) {
  std::string error;
  bool ok = RenderFormToPng(*form, path, error);
  if (!ok)
    std::fprintf(stderr, "tarvox_docshots: %s\n", error.c_str());
  form->Free();
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvox_docshots <folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  auto* about = TForm::Create<TAboutBox>(nullptr);
  about->Show();
  bool ok = Save(about, folder + "/about.png");
  // Save stands before "&& ok" so that it runs even after an earlier failure. If about.png fails,
  // the other two pictures are still made and the exit code is 1.
  ok = Save(ControlsSample(), folder + "/controls.png") && ok;
  ok = Save(MixerStrip(), folder + "/mixer-strip.png") && ok;
  return ok ? 0 : 1;
}
