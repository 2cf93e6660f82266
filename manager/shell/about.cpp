/*
 * Builds a fixed-size dialog in code, with no form resource read here. The constructor nests the
 * controls, Panel2 inside Panel1 and the labels and bevels inside Panel2, and puts the button on
 * the form below them. The product, version and system texts come from FormCreate, which runs
 * through OnCreate. The button's mrOk ends a modal showing.
 */
#include "manager/shell/about.h"

#include "platform/vcl/design.h"

TAboutBox* AboutBox = nullptr;

namespace {

void DesignFont(TControl* c, const char* name, int height, TFontStyles style, TColor color) {
  c->Font()->SetName(name);
  // A negative height is the character height in pixels without internal leading: -24 asks for
  // 24-pixel characters.
  c->Font()->SetHeight(height);
  c->Font()->SetStyle(style);
  c->Font()->SetColor(color);
}

} // namespace

TAboutBox::TAboutBox(TComponent* AOwner) : TForm(AOwner) {
  TDesignScope design(this);
  SetName("AboutBox");
  SetCaption("Info");
  SetBorderStyle(bsDialog);
  SetClientWidth(294);
  SetClientHeight(296);
  SetPosition(poScreenCenter);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };

  Panel1 = Place<TPanel>(this, this, "Panel1", 4, 2, 285, 257);
  Panel1->SetBevelInner(bvRaised);
  Panel1->SetBevelOuter(bvLowered);
  Panel1->SetParentColor(true);

  Panel2 = Place<TPanel>(this, Panel1, "Panel2", 8, 8, 269, 241);
  Panel2->SetBevelInner(bvLowered);
  Panel2->SetBevelOuter(bvNone);
  // 14803425 is 0xE1E1E1, a light grey with 225 in each colour channel.
  Panel2->SetColor(14803425);

  lbName = Place<TLabel>(this, Panel2, "lbName", 6, 8, 257, 33);
  lbName->SetAutoSize(false);
  lbName->SetAlignment(taCenter);
  DesignFont(lbName, "Arial", -24, fsBold | fsItalic, clNavy);

  // Only the bottom edge is drawn, at the foot of lbName: 32 + 9 and 8 + 33 both give 41.
  Bevel1 = Place<TBevel>(this, Panel2, "Bevel1", 6, 32, 257, 9);
  Bevel1->SetShape(bsBottomLine);

  lbsytem = Place<TLabel>(this, Panel2, "lbsytem", 20, 44, 65, 13);
  DesignFont(lbsytem, "MS Sans Serif", -13, 0, clWindowText);
  lbsytem->SetCaption("Sound System");

  lbSys = Place<TExtLabel>(this, Panel2, "lbSys", 112, 44, 65, 13);
  DesignFont(lbSys, "MS Sans Serif", -13, 0, clWindowText);

  lbVersion = Place<TLabel>(this, Panel2, "lbVersion", 6, 64, 257, 16);
  lbVersion->SetAutoSize(false);
  lbVersion->SetAlignment(taCenter);
  DesignFont(lbVersion, "MS Sans Serif", -13, 0, clWindowText);

  Bevel2 = Place<TBevel>(this, Panel2, "Bevel2", 6, 80, 257, 9);
  Bevel2->SetShape(bsBottomLine);

  OKButton = Place<TButton>(this, this, "OKButton", 110, 266, 75, 25);
  OKButton->SetCaption("OK");
  OKButton->SetDefault(true);
  // The box's one button answers Esc too, as a box with nothing to cancel
  // is closed from the keyboard.
  OKButton->SetCancel(true);
  OKButton->SetModalResult(mrOk);
}

TAboutBox::~TAboutBox() {
  // Destroying a second instance must leave the global pointing at the first.
  if (AboutBox == this)
    AboutBox = nullptr;
}

void TAboutBox::FormCreate(TObject*) {
  lbName->SetCaption("Tarvo 4 Midi");
  lbVersion->SetCaption("Version 2.01");
  lbSys->SetCaption("für Windows 95/98 (TM)");
}
