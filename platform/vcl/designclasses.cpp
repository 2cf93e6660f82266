// The platform's classes as designs name them, with their properties.
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/designtext.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/trackbar.h"

namespace {

// The strings are the spellings a design writes after "Align =", so a value added to the enum
// needs a row here before a design can name it.
const TIdents<TAlign> Aligns = {{"alNone", alNone}, {"alTop", alTop},     {"alBottom", alBottom},
                                {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient}};
const TIdents<TAlignment> Alignments = {
    {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};
// Panels, scroll boxes and forms all read BorderStyle through this table, so a design may write
// bsDialog on a panel too; what that does is up to the control's setter.
const TIdents<TBorderStyle> BorderStyles = {
    {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
    {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
const TIdents<TBevelCut> BevelCuts = {
    {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
const TIdents<TCursor> Cursors = {
    {"crDefault", crDefault},     {"crArrow", crArrow},   {"crCross", crCross},
    {"crIBeam", crIBeam},         {"crSizeNS", crSizeNS}, {"crSizeWE", crSizeWE},
    {"crHourGlass", crHourGlass}, {"crNo", crNo},         {"crHandPoint", crHandPoint}};

// Goes from the base down, because RegisterDesignClassEntry raises EReadError for a class whose
// base is not registered yet. Each call returns the class's entry, and the chained calls add one
// setter per property name to it.
void RegisterControls() {
  // The empty base name makes this the root: FindProperty ends its walk here, so Tag can be set on
  // each registered class.
  RegisterDesignClass<TComponent>("TComponent", "", false).Integer("Tag", [](TComponent* c, int v) {
    c->SetTag(v);
  });

  // The dotted names are plain keys, since the lexer keeps "Font.Name" as one identifier.
  // Font.Style uses Add because its value is a set, which ValueAsFontStyles combines. Setters run
  // in the order the design writes them, so of Font.Height and Font.Size the later line is applied
  // last.
  RegisterDesignClass<TControl>("TControl", "TComponent", false)
      .Integer("Left", [](TControl* c, int v) { c->SetLeft(v); })
      .Integer("Top", [](TControl* c, int v) { c->SetTop(v); })
      .Integer("Width", [](TControl* c, int v) { c->SetWidth(v); })
      .Integer("Height", [](TControl* c, int v) { c->SetHeight(v); })
      .String("Caption", [](TControl* c, const std::string& v) { c->SetCaption(v); })
      .String("Hint", [](TControl* c, const std::string& v) { c->SetHint(v); })
      .Boolean("ShowHint", [](TControl* c, bool v) { c->SetShowHint(v); })
      .Boolean("Visible", [](TControl* c, bool v) { c->SetVisible(v); })
      .Boolean("Enabled", [](TControl* c, bool v) { c->SetEnabled(v); })
      .Enum<TAlign>("Align", Aligns, [](TControl* c, TAlign v) { c->SetAlign(v); })
      .Color("Color", [](TControl* c, TColor v) { c->SetColor(v); })
      .Boolean("ParentColor", [](TControl* c, bool v) { c->SetParentColor(v); })
      .Boolean("ParentFont", [](TControl* c, bool v) { c->SetParentFont(v); })
      .String("Font.Name", [](TControl* c, const std::string& v) { c->Font()->SetName(v); })
      .Integer("Font.Height", [](TControl* c, int v) { c->Font()->SetHeight(v); })
      .Integer("Font.Size", [](TControl* c, int v) { c->Font()->SetSize(v); })
      .Color("Font.Color", [](TControl* c, TColor v) { c->Font()->SetColor(v); })
      .Add("Font.Style", [](TControl* c, const TDesignValue& v,
                            TDesignReader&) { c->Font()->SetStyle(ValueAsFontStyles(v)); })
      .Enum<TCursor>("Cursor", Cursors, [](TControl* c, TCursor v) { c->SetCursor(v); })
      .Event("OnClick", &TControl::OnClick)
      .Event("OnDblClick", &TControl::OnDblClick)
      .Event("OnMouseDown", &TControl::OnMouseDown)
      .Event("OnMouseMove", &TControl::OnMouseMove)
      .Event("OnMouseUp", &TControl::OnMouseUp)
      .Event("OnResize", &TControl::OnResize);

  // Only classes based on this one take these properties: the chain of a TLabel or TShape goes to
  // TControl without passing here, so TabOrder on them is refused.
  RegisterDesignClass<TWinControl>("TWinControl", "TControl", false)
      .Boolean("Ctl3D", [](TWinControl* c, bool v) { c->SetCtl3D(v); })
      .Boolean("ParentCtl3D", [](TWinControl* c, bool v) { c->SetParentCtl3D(v); })
      .Boolean("TabStop", [](TWinControl* c, bool v) { c->SetTabStop(v); })
      .Integer("TabOrder", [](TWinControl* c, int v) { c->SetTabOrder(v); })
      .Event("OnEnter", &TWinControl::OnEnter)
      .Event("OnExit", &TWinControl::OnExit)
      .Event("OnKeyDown", &TWinControl::OnKeyDown)
      .Event("OnKeyUp", &TWinControl::OnKeyUp);
}

void RegisterPanels() {
  // The properties sit on the custom class, and TPanel gets them by FindProperty's walk along the
  // base chain, as would another class based on TCustomPanel.
  RegisterDesignClass<TCustomPanel>("TCustomPanel", "TWinControl", false)
      .Enum<TBevelCut>("BevelInner", BevelCuts,
                       [](TCustomPanel* c, TBevelCut v) { c->SetBevelInner(v); })
      .Enum<TBevelCut>("BevelOuter", BevelCuts,
                       [](TCustomPanel* c, TBevelCut v) { c->SetBevelOuter(v); })
      .Integer("BevelWidth", [](TCustomPanel* c, int v) { c->SetBevelWidth(v); })
      .Integer("BorderWidth", [](TCustomPanel* c, int v) { c->SetBorderWidth(v); })
      .Enum<TBorderStyle>("BorderStyle", BorderStyles,
                          [](TCustomPanel* c, TBorderStyle v) { c->SetBorderStyle(v); })
      .Enum<TAlignment>("Alignment", Alignments,
                        [](TCustomPanel* c, TAlignment v) { c->SetAlignment(v); });
  // Has no properties of its own: BevelWidth is found one step up, Caption three steps up in
  // TControl.
  RegisterDesignClass<TPanel>("TPanel", "TCustomPanel");

  // Three enums share the "bs" prefix, so Shape and Style each have their own table; with
  // BorderStyles in their place bsTopLine would be unknown and bsSingle would pass.
  RegisterDesignClass<TBevel>("TBevel", "TControl")
      .Enum<TBevelShape>("Shape",
                         {{"bsBox", bsBox},
                          {"bsFrame", bsFrame},
                          {"bsTopLine", bsTopLine},
                          {"bsBottomLine", bsBottomLine},
                          {"bsLeftLine", bsLeftLine},
                          {"bsRightLine", bsRightLine},
                          {"bsSpacer", bsSpacer}},
                         [](TBevel* c, TBevelShape v) { c->SetShape(v); })
      .Enum<TBevelStyle>("Style", {{"bsLowered", bsLowered}, {"bsRaised", bsRaised}},
                         [](TBevel* c, TBevelStyle v) { c->SetStyle(v); });

  // This Shape does not clash with that of TBevel, because each entry keeps its own property map
  // and neither class is the other's base.
  RegisterDesignClass<TShape>("TShape", "TControl")
      .Enum<TShapeType>("Shape",
                        {{"stRectangle", stRectangle},
                         {"stSquare", stSquare},
                         {"stEllipse", stEllipse},
                         {"stCircle", stCircle}},
                        [](TShape* c, TShapeType v) { c->SetShape(v); })
      .Color("Brush.Color", [](TShape* c, TColor v) { c->Brush()->SetColor(v); })
      .Color("Pen.Color", [](TShape* c, TColor v) { c->Pen()->SetColor(v); });

  // Each scroll bar property is one flat key, so a part that is not listed, such as
  // VertScrollBar.Range, is refused.
  RegisterDesignClass<TScrollBox>("TScrollBox", "TWinControl")
      .Enum<TBorderStyle>("BorderStyle", BorderStyles,
                          [](TScrollBox* c, TBorderStyle v) { c->SetBorderStyle(v); })
      .Integer("HorzScrollBar.Increment",
               [](TScrollBox* c, int v) { c->HorzScrollBar()->SetIncrement(v); })
      .Boolean("HorzScrollBar.Tracking",
               [](TScrollBox* c, bool v) { c->HorzScrollBar()->SetTracking(v); })
      .Boolean("HorzScrollBar.Visible",
               [](TScrollBox* c, bool v) { c->HorzScrollBar()->SetVisible(v); })
      .Integer("VertScrollBar.Increment",
               [](TScrollBox* c, int v) { c->VertScrollBar()->SetIncrement(v); })
      .Boolean("VertScrollBar.Tracking",
               [](TScrollBox* c, bool v) { c->VertScrollBar()->SetTracking(v); })
      .Boolean("VertScrollBar.Visible",
               [](TScrollBox* c, bool v) { c->VertScrollBar()->SetVisible(v); });
}

// Needs the classes of RegisterControls, and within it each TCustom class comes before the class
// that names it as its base.
void RegisterStandardControls() {
  // FocusControl often names an edit written after its label. That name is not found yet when the
  // label is read, so the assignment waits until ResolveReferences.
  RegisterDesignClass<TCustomLabel>("TCustomLabel", "TControl", false)
      .Enum<TAlignment>("Alignment", Alignments,
                        [](TCustomLabel* c, TAlignment v) { c->SetAlignment(v); })
      .Boolean("AutoSize", [](TCustomLabel* c, bool v) { c->SetAutoSize(v); })
      .Boolean("Transparent", [](TCustomLabel* c, bool v) { c->SetTransparent(v); })
      .Reference<TWinControl>("FocusControl",
                              [](TCustomLabel* c, TWinControl* v) { c->SetFocusControl(v); });
  RegisterDesignClass<TLabel>("TLabel", "TCustomLabel");

  // Has no properties but is a needed link: TButton, TCustomCheckBox and TRadioButton name it as
  // their base and could not be registered without it.
  RegisterDesignClass<TButtonControl>("TButtonControl", "TWinControl", false);
  // ModalResult has plain int as its type, so the table is what lists the results a design can
  // name.
  RegisterDesignClass<TButton>("TButton", "TButtonControl")
      .Boolean("Default", [](TButton* c, bool v) { c->SetDefault(v); })
      .Boolean("Cancel", [](TButton* c, bool v) { c->SetCancel(v); })
      .Enum<int>("ModalResult", {{"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel}},
                 [](TButton* c, int v) { c->SetModalResult(v); });

  // Checked and State are separate setters run in written order, so when a design gives both, the
  // later line is applied last.
  RegisterDesignClass<TCustomCheckBox>("TCustomCheckBox", "TButtonControl", false)
      .Boolean("Checked", [](TCustomCheckBox* c, bool v) { c->SetChecked(v); })
      .Enum<TCheckBoxState>(
          "State", {{"cbUnchecked", cbUnchecked}, {"cbChecked", cbChecked}, {"cbGrayed", cbGrayed}},
          [](TCustomCheckBox* c, TCheckBoxState v) { c->SetState(v); })
      .Boolean("AllowGrayed", [](TCustomCheckBox* c, bool v) { c->SetAllowGrayed(v); })
      .Enum<TAlignment>("Alignment", Alignments,
                        [](TCustomCheckBox* c, TAlignment v) { c->SetAlignment(v); });
  RegisterDesignClass<TCheckBox>("TCheckBox", "TCustomCheckBox");

  // Checked is registered again because this class descends from TButtonControl, not from
  // TCustomCheckBox, whose entry FindProperty would not reach.
  RegisterDesignClass<TRadioButton>("TRadioButton", "TButtonControl")
      .Boolean("Checked", [](TRadioButton* c, bool v) { c->SetChecked(v); })
      .Integer("GroupIndex", [](TRadioButton* c, int v) { c->SetGroupIndex(v); });

  RegisterDesignClass<TCustomGroupBox>("TCustomGroupBox", "TWinControl", false);
  RegisterDesignClass<TGroupBox>("TGroupBox", "TCustomGroupBox");

  RegisterDesignClass<TCustomEdit>("TCustomEdit", "TWinControl", false)
      .String("Text", [](TCustomEdit* c, const std::string& v) { c->SetText(v); })
      .Event("OnChange", &TCustomEdit::OnChange);
  RegisterDesignClass<TEdit>("TEdit", "TCustomEdit");

  // Items is a list such as ('One' 'Two'). An ItemIndex written after it is applied to a filled
  // box, one written before it to a box still without those items.
  RegisterDesignClass<TCustomComboBox>("TCustomComboBox", "TWinControl", false)
      .Add("Items", [](TCustomComboBox* c, const TDesignValue& v,
                       TDesignReader&) { c->SetItems(ValueAsStrings(v)); })
      .Integer("ItemIndex", [](TCustomComboBox* c, int v) { c->SetItemIndex(v); })
      .Event("OnChange", &TCustomComboBox::OnChange);
  RegisterDesignClass<TComboBox>("TComboBox", "TCustomComboBox");

  // The base is TWinControl, not TButton, so Default, Cancel and ModalResult are refused on a
  // speed button.
  RegisterDesignClass<TSpeedButton>("TSpeedButton", "TWinControl")
      .Integer("GroupIndex", [](TSpeedButton* c, int v) { c->SetGroupIndex(v); })
      .Boolean("AllowAllUp", [](TSpeedButton* c, bool v) { c->SetAllowAllUp(v); })
      .Boolean("Down", [](TSpeedButton* c, bool v) { c->SetDown(v); })
      .Boolean("Flat", [](TSpeedButton* c, bool v) { c->SetFlat(v); })
      .Enum<TButtonLayout>("Layout",
                           {{"blGlyphLeft", blGlyphLeft},
                            {"blGlyphRight", blGlyphRight},
                            {"blGlyphTop", blGlyphTop},
                            {"blGlyphBottom", blGlyphBottom}},
                           [](TSpeedButton* c, TButtonLayout v) { c->SetLayout(v); })
      .Integer("Margin", [](TSpeedButton* c, int v) { c->SetMargin(v); })
      .Integer("NumGlyphs", [](TSpeedButton* c, int v) { c->SetNumGlyphs(v); })
      .Integer("Spacing", [](TSpeedButton* c, int v) { c->SetSpacing(v); });

  // ActivePage normally names a sheet nested in this object, which is not built when the line is
  // read, so the assignment waits for ResolveReferences. Reference takes the C++ type and no
  // registered name, so TTabSheet may be registered further down.
  RegisterDesignClass<TPageControl>("TPageControl", "TWinControl")
      .Reference<TTabSheet>("ActivePage",
                            [](TPageControl* c, TTabSheet* v) { c->SetActivePage(v); })
      .Enum<TTabStyle>(
          "Style", {{"tsTabs", tsTabs}, {"tsButtons", tsButtons}, {"tsFlatButtons", tsFlatButtons}},
          [](TPageControl* c, TTabStyle v) { c->SetStyle(v); })
      .Event("OnChange", &TPageControl::OnChange);
  RegisterDesignClass<TProgressBar>("TProgressBar", "TWinControl")
      .Integer("Min", [](TProgressBar* c, int v) { c->SetMin(v); })
      .Integer("Max", [](TProgressBar* c, int v) { c->SetMax(v); })
      .Integer("Position", [](TProgressBar* c, int v) { c->SetPosition(v); })
      .Integer("Step", [](TProgressBar* c, int v) { c->SetStep(v); });
  // PageControl usually names the object around the sheet. That one got its name before its
  // children were read, so the reference is found at once.
  RegisterDesignClass<TTabSheet>("TTabSheet", "TWinControl")
      .Reference<TPageControl>("PageControl",
                               [](TTabSheet* c, TPageControl* v) { c->SetPageControl(v); });
}

void RegisterTrackBar() {
  // Position, Min and Max are applied one by one in the design's order, so a Position written
  // after the other two is set with the range in place.
  RegisterDesignClass<TTrackBar>("TTrackBar", "TWinControl")
      .Integer("Min", [](TTrackBar* c, int v) { c->SetMin(v); })
      .Integer("Max", [](TTrackBar* c, int v) { c->SetMax(v); })
      .Integer("Position", [](TTrackBar* c, int v) { c->SetPosition(v); })
      .Integer("PageSize", [](TTrackBar* c, int v) { c->SetPageSize(v); })
      .Integer("LineSize", [](TTrackBar* c, int v) { c->SetLineSize(v); })
      .Integer("Frequency", [](TTrackBar* c, int v) { c->SetFrequency(v); })
      .Enum<TTickStyle>("TickStyle", {{"tsNone", tsNone}, {"tsAuto", tsAuto}},
                        [](TTrackBar* c, TTickStyle v) { c->SetTickStyle(v); })
      .Event("OnChange", &TTrackBar::OnChange);
}

void RegisterForms() {
  // The window itself is not created from this entry, as TComponentBuilder takes the root it is
  // given. For a form whose own class is not registered, ClassOf falls back to the nearest
  // registered ancestor, and this entry then supplies the properties and events.
  RegisterDesignClass<TForm>("TForm", "TWinControl", false)
      .Enum<TBorderStyle>("BorderStyle", BorderStyles,
                          [](TForm* c, TBorderStyle v) { c->SetBorderStyle(v); })
      .Add("BorderIcons",
           [](TForm* c, const TDesignValue& v, TDesignReader&) {
             // One flag per name, combined by OR below.
             static const TIdents<TBorderIcons> names = {{"biSystemMenu", biSystemMenu},
                                                         {"biMinimize", biMinimize},
                                                         {"biMaximize", biMaximize}};
             // Other kinds would slip through the loop: a bare biMinimize has no Items and would
             // clear all the icons unnoticed, and the texts of a list would be taken for names.
             if (v.Kind != TDesignValue::vkSet)
               throw EReadError("A set of border icons in brackets is expected");
             // Starts from none, so the set replaces the icons the form had, and [] leaves it
             // without any.
             TBorderIcons icons = 0;
             // ValueAsEnum takes a single identifier, so each item is wrapped as one:
             // [biSystemMenu, biMaximize] gives biSystemMenu | biMaximize. A repeated name changes
             // nothing.
             for (const std::string& item : v.Items)
               icons |= ValueAsEnum(TDesignValue{TDesignValue::vkIdent, 0, item, {}}, names);
             // Called once after the loop, so a name that raises leaves the form's icons as they
             // were.
             c->SetBorderIcons(icons);
           })
      .Enum<TFormStyle>("FormStyle",
                        {{"fsNormal", fsNormal},
                         {"fsMDIChild", fsMDIChild},
                         {"fsMDIForm", fsMDIForm},
                         {"fsStayOnTop", fsStayOnTop}},
                        [](TForm* c, TFormStyle v) { c->SetFormStyle(v); })
      .Enum<TPosition>("Position",
                       {{"poDesigned", poDesigned},
                        {"poDefault", poDefault},
                        {"poDefaultPosOnly", poDefaultPosOnly},
                        {"poDefaultSizeOnly", poDefaultSizeOnly},
                        {"poScreenCenter", poScreenCenter}},
                       [](TForm* c, TPosition v) { c->SetPosition(v); })
      .Integer("ClientWidth", [](TForm* c, int v) { c->SetClientWidth(v); })
      .Integer("ClientHeight", [](TForm* c, int v) { c->SetClientHeight(v); })
      .Event("OnCreate", &TForm::OnCreate)
      .Event("OnDestroy", &TForm::OnDestroy)
      .Event("OnShow", &TForm::OnShow)
      .Event("OnHide", &TForm::OnHide)
      .Event("OnActivate", &TForm::OnActivate)
      .Event("OnDeactivate", &TForm::OnDeactivate)
      .Event("OnClose", &TForm::OnClose)
      .Event("OnCloseQuery", &TForm::OnCloseQuery);
}

} // namespace

// Runs from inside Registry(), which sets its flag before the call, so the lookups made while
// registering get the half-filled registry instead of coming back here.
void RegisterPlatformDesignClasses() {
  // Must come first, as the other four groups base their classes on TControl and TWinControl.
  // Those four do not depend on one another.
  RegisterControls();
  RegisterPanels();
  RegisterStandardControls();
  RegisterTrackBar();
  RegisterForms();
}
