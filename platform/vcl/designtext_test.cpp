/*
 * Reads designs from text into a real form and checks what comes out. One test reads a nested
 * design once, then looks its components up by name and compares their properties, parents and
 * handler calls. The other runs a table of faulty texts and expects an EReadError whose message
 * holds a given fragment. Both take their handler table from the same form class, which records
 * clicks so that a handler's run can be seen.
 */
#include <gtest/gtest.h>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/designtext.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

class TDesignedForm : public TForm {
public:
  explicit TDesignedForm(TComponent* AOwner) : TForm(AOwner) {}
  // The cast needs a sender that is a component; in these designs chkOne is the one that names
  // this handler.
  void BoxClick(TObject* Sender) { Clicked.push_back(static_cast<TComponent*>(Sender)->Name()); }
  void FormClose(TObject*, TCloseAction& Action) { Action = caFree; }
  std::vector<std::string> Clicked;
  // The handlers hold this form's address, so the table must not be called once the form is freed.
  TDesignHandlers Handlers() {
    return {{"BoxClick", Handler(this, &TDesignedForm::BoxClick)},
            {"FormClose", Handler(this, &TDesignedForm::FormClose)}};
  }
};

// ActivePage names tabSecond before that object is made, which exercises the deferred references;
// the tabs' PageControl names an object that exists already.
constexpr const char* Design = R"(
object frmTest: TDesignedForm
  Caption = 'Test'  Left = 10  Top = 20  Width = 200  Height = 150
  Font.Name = 'Arial'  Font.Height = -11  Font.Style = [fsBold, fsItalic]
  OnClose = FormClose
  object pnTop: TPanel
    Align = alTop  Height = 60  BevelInner = bvRaised  BevelOuter = bvLowered
    Color = clSilver  Tag = -1
    object chkOne: TCheckBox  // a comment
      Left = 8  Top = 4  Width = 100  Height = 17
      Caption = 'It''s'#13#10'two'  Checked = True  OnClick = BoxClick
    end
    object lbMark: TLabel  Caption = #235  Font.Name = 'Symbol'  Transparent = True  end
  end
  object lstRates: TComboBox  Left = 4  Top = 70  Items = ('22050' '44100')  ItemIndex = $1 end
  object pgPages: TPageControl
    Left = 0  Top = 90  Width = 100  Height = 50  ActivePage = tabSecond
    object tabFirst: TTabSheet  PageControl = pgPages  end
    object tabSecond: TTabSheet  PageControl = pgPages  end
  end
end
)";

TEST(DesignTextTest, ReadsTheTreeItsPropertiesAndHandlers) {
  auto* form = new TDesignedForm(nullptr);
  ReadDesign(form, Design, form->Handlers(), "frmTest");
  EXPECT_EQ(form->Name(), "frmTest");
  EXPECT_EQ(form->Caption(), "Test");
  // Bounds takes left, top, width and height, in the order of the design's four numbers.
  EXPECT_EQ(form->BoundsRect(), Bounds(10, 20, 200, 150));
  EXPECT_EQ(form->Font()->Style(), fsBold | fsItalic);

  auto* top = Designed<TPanel>(form, "pnTop");
  EXPECT_EQ(top->Parent(), form);
  EXPECT_EQ(top->Owner(), form);
  EXPECT_EQ(top->Tag(), -1);
  EXPECT_EQ(top->BevelInner(), bvRaised);
  EXPECT_EQ(top->Color(), clSilver);
  // Aligned once the design is read: across the client area.
  EXPECT_EQ(top->Width(), form->ClientWidth());

  auto* one = Designed<TCheckBox>(form, "chkOne");
  EXPECT_EQ(one->Parent(), top);
  EXPECT_EQ(one->Caption(), "It's\r\ntwo");
  EXPECT_TRUE(one->Checked());
  // The check box sets no font, so Arial has come down from the form through pnTop.
  EXPECT_EQ(one->Font()->Name(), "Arial");
  // Checked while loading ran no handler; a click does.
  EXPECT_TRUE(form->Clicked.empty());
  // The design left the box checked, so this is a real change and runs BoxClick once.
  one->SetChecked(false);
  EXPECT_EQ(form->Clicked, std::vector<std::string>{"chkOne"});
  EXPECT_FALSE(one->ComponentState() & csLoading);

  // Character 235 is U+00EB, which is the two bytes C3 AB in UTF-8.
  EXPECT_EQ(Designed<TLabel>(form, "lbMark")->Caption(), "\xC3\xAB");
  auto* rates = Designed<TComboBox>(form, "lstRates");
  EXPECT_EQ(rates->Items(), (std::vector<std::string>{"22050", "44100"}));
  // Items stands before ItemIndex in the design, so the list is filled when $1 selects '44100'.
  EXPECT_EQ(rates->ItemIndex(), 1);
  auto* pages = Designed<TPageControl>(form, "pgPages");
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), Designed<TTabSheet>(form, "tabSecond"));

  // Starts from a value other than caFree, so the check proves that FormClose ran.
  TCloseAction action = caHide;
  form->OnClose(form, action);
  EXPECT_EQ(action, caFree);
  // chkOne exists but is a TCheckBox, so the lookup by class must fail.
  EXPECT_THROW(Designed<TPanel>(form, "chkOne"), EComponentError);
  form->Free();
}

TEST(DesignTextTest, FaultsNameTheDesignAndTheLine) {
  const struct {
    const char* Text;
    // A fragment to find anywhere in the message, so a case may leave out the design's name or the
    // line.
    const char* Message;
  } cases[] = {
      {"object f: TForm\n  object x: TNoSuch\n  end\nend", "f design, line 2: Class TNoSuch"},
      {"object f: TForm\n  Colour = 3\nend", "f design, line 2: TForm has no property Colour"},
      {"object f: TForm\n  Width = 'wide'\nend", "line 2: Width: A number is expected"},
      {"object f: TForm\n  Visible = 1\nend", "line 2: Visible: True or False"},
      {"object f: TForm\n  Color = clPink\nend", "line 2: Color: 'clPink' is not a value"},
      {"object f: TForm\n  OnShow = NoSuchHandler\nend", "has no handler NoSuchHandler"},
      {"object f: TForm\n  OnClose = BoxClick\nend", "BoxClick is no handler for this event"},
      {"object f: TForm\n  Caption = 'open\nend", "line 2: A text is not closed"},
      {"object f: TForm\n  Width = 5000000000\nend", "line 2: The number is too large"},
      {"object f: TForm\n  Caption = 'x'", "line 2: A property, 'object' or 'end' is expected"},
      {"object f: TForm\nend\nend", "line 3: Text follows the end"},
      {"object f: TForm\n object a: TPanel end\n object a: TPanel end\nend",
       "line 3: A component named a already exists"},
      {"object f: TForm\n object l: TLabel\n  object p: TPanel end\n end\nend",
       "line 3: p is a control inside something that holds none"},
      {"object f: TForm\n object t: TTabSheet\n  PageControl = nothing\n end\nend",
       "line 3: The window has no component nothing"},
      {"object f: TForm\n object t: TTabSheet\n  PageControl = f\n end\nend",
       "line 3: f is not of the kind"},
      {"object f: TForm\n  Width = ?\nend", "line 2: Unexpected character '?'"},
  };
  for (const auto& c : cases) {
    // A fresh form for each case, because components made before the fault would otherwise clash
    // with later names, as with the two panels named a.
    auto* form = new TDesignedForm(nullptr);
    try {
      ReadDesign(form, c.Text, form->Handlers(), "f");
      ADD_FAILURE() << "no fault for " << c.Text;
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos)
          << e.what() << "\nfor " << c.Text;
    }
    // Reached after the expected fault as well as after a read that wrongly succeeds; the form has
    // no owner to free it.
    form->Free();
  }
}

} // namespace
