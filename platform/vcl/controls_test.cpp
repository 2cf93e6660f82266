/*
 * Checks how controls are laid out, take font and colour from their parent, mark and paint their
 * areas, and receive the mouse. Controls are built in code and painted on a TBitmapCanvas, whose
 * pixels and recorded texts are then compared with worked-out positions. The fixtures show a form
 * and paint it once before each test, so that a later change is the only thing left to paint.
 * Components belong to the owner passed to their constructor, so freeing the form, or leaving a
 * stack panel's scope, frees the rest.
 */
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/winuser.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The client panel is placed first and still gets what the four sides leave. Top and bottom take
// the full width, then left and right share the height between them: 100 - 20 - 15 = 65. The
// client keeps 200 - 30 - 25 = 145 of the width.
TEST(AlignTest, SidesAreLaidOutTopBottomLeftRightThenClient) {
  TPanel parent(nullptr);
  // Without a bevel the aligned area is the whole 200 by 100, so the expected numbers need no
  // inset.
  parent.SetBevelOuter(bvNone);
  parent.SetBounds(0, 0, 200, 100);
  // Only the size across the side survives alignment: the width for left and right, the height for
  // top and bottom. The client keeps neither.
  auto place = [&](TAlign align, int w, int h) {
    auto* c = new TPanel(&parent);
    c->SetBounds(0, 0, w, h);
    c->SetAlign(align);
    c->SetParent(&parent);
    return c;
  };
  TPanel* client = place(alClient, 10, 10);
  TPanel* left = place(alLeft, 30, 10);
  TPanel* top = place(alTop, 10, 20);
  TPanel* bottom = place(alBottom, 10, 15);
  TPanel* right = place(alRight, 25, 10);
  // An invisible control takes no room, so these 50 pixels are missing from the first set of
  // expectations.
  TPanel* hidden = place(alTop, 10, 50);
  hidden->SetVisible(false);
  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 200, 20));
  EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 85, 200, 15));
  EXPECT_EQ(left->BoundsRect(), Bounds(0, 20, 30, 65));
  EXPECT_EQ(right->BoundsRect(), Bounds(175, 20, 25, 65));
  EXPECT_EQ(client->BoundsRect(), Bounds(30, 20, 145, 65));
  // Showing a control or resizing the parent lays them out again.
  hidden->SetVisible(true);
  // The shown panel pushes the client's top from 20 to 70, and the bottom panel still starts at
  // 85, which leaves 15.
  EXPECT_EQ(client->BoundsRect(), Bounds(30, 70, 145, 15));
  parent.SetHeight(200);
  // The bottom panel moves to 200 - 15 = 185, so the client's height is 185 - 70 = 115.
  EXPECT_EQ(client->BoundsRect(), Bounds(30, 70, 145, 115));
  // Two controls on one side keep the order of their places.
  EXPECT_EQ(hidden->Top(), 20);
}

TEST(AlignTest, PanelBevelsNarrowTheAlignedArea) {
  // A mixer's strip frame: bevels inner raised and outer lowered, margins
  // left and right, and the scroll box between.
  TPanel frame(nullptr);
  frame.SetBevelInner(bvRaised);
  frame.SetBevelOuter(bvLowered);
  frame.SetBounds(0, 0, 187, 414);
  auto* left = new TPanel(&frame);
  left->SetWidth(7);
  left->SetAlign(alLeft);
  left->SetParent(&frame);
  // The client box joins before the right margin, so it has to shrink again when that margin
  // arrives.
  auto* box = new TScrollBox(&frame);
  box->SetAlign(alClient);
  box->SetParent(&frame);
  auto* right = new TPanel(&frame);
  right->SetWidth(7);
  right->SetAlign(alRight);
  right->SetParent(&frame);
  // The two bevels together take 2 pixels from each edge, so the height is 414 - 4 = 410. The
  // right margin starts at 187 - 2 - 7 = 178, and the box fills 9 to 178, which is 169.
  EXPECT_EQ(left->BoundsRect(), Bounds(2, 2, 7, 410));
  EXPECT_EQ(right->BoundsRect(), Bounds(178, 2, 7, 410));
  EXPECT_EQ(box->BoundsRect(), Bounds(9, 2, 169, 410));
}

TEST(ParentPropertiesTest, FontAndColourFollowTheParentUntilSetOwnWay) {
  TPanel parent(nullptr);
  auto* follower = new TLabel(&parent);
  follower->SetParent(&parent);
  auto* own = new TLabel(&parent);
  own->SetParent(&parent);
  // Changing one attribute ends following for the whole font, not just for the name.
  own->Font()->SetName("Arial");
  own->SetColor(clNavy);
  EXPECT_FALSE(own->ParentFont());
  EXPECT_FALSE(own->ParentColor());

  parent.Font()->SetHeight(-13);
  parent.SetColor(clSilver);
  EXPECT_EQ(follower->Font()->Height(), -13);
  EXPECT_TRUE(follower->ParentFont());
  EXPECT_EQ(follower->Color(), clSilver);
  // The height is still the one the label had before its parent's font changed, although only its
  // name was set.
  EXPECT_EQ(own->Font()->Height(), -11);
  EXPECT_EQ(own->Color(), clNavy);
  // Following again takes the parent's at once.
  own->SetParentFont(true);
  // The parent's name was never set, so its default replaces Arial.
  EXPECT_EQ(own->Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(own->Font()->Height(), -13);
}

// A form holding a panel that holds a label, so that positions have to be carried through two
// levels of parents.
class ShownFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Panel = new TPanel(Form);
    Panel->SetBounds(10, 20, 100, 80);
    Panel->SetBorderStyle(bsSingle);
    Panel->SetParent(Form);
    Label = new TLabel(Form);
    Label->SetBounds(5, 6, 40, 13);
    Label->SetParent(Panel);
    Form->Show();
    TBitmapCanvas canvas(Form->Width(), Form->Height());
    Form->PaintWindow(canvas);
  }
  // The form has no owner and must be freed here; the panel and the label go with it.
  void TearDown() override { Form->Free(); }
  TForm* Form;
  TPanel* Panel;
  TLabel* Label;
};

TEST_F(ShownFormTest, ChangesMarkTheirAreaInClientCoordinates) {
  EXPECT_TRUE(Form->UpdateRegion().empty());
  Label->SetCaption("x");
  // The panel's border (2 pixels) lies between it and the label.
  ASSERT_FALSE(Form->UpdateRegion().empty());
  // The label's corner in the form's client area is 10 + 2 + 5 = 17 across and 20 + 2 + 6 = 28
  // down. The assertion before this stops the test rather than let it index an empty region.
  EXPECT_TRUE(Form->UpdateRegion()[0].ContainsRect(Bounds(17, 28, 1, 1)));
  // PaintUpdate draws from the client area's origin, so the client size is enough here;
  // PaintWindow also draws the caption bar and needs the full window size.
  TBitmapCanvas canvas(Form->ClientWidth(), Form->ClientHeight());
  Form->PaintUpdate(canvas);
  EXPECT_TRUE(Form->UpdateRegion().empty());
  // Hidden controls and hidden forms mark nothing.
  Panel->SetVisible(false);
  // Hiding the panel may itself leave an area to paint. It is painted away first, so that the
  // check below sees only what the hidden label's change adds.
  Form->PaintUpdate(canvas);
  Label->SetCaption("y");
  EXPECT_TRUE(Form->UpdateRegion().empty());
}

TEST_F(ShownFormTest, PaintingDrawsChildrenAtTheirPlaces) {
  Label->SetCaption("Kanal");
  TBitmapCanvas canvas(Form->Width(), Form->Height());
  Form->PaintWindow(canvas);
  // PaintWindow works in window coordinates, so each client position is shifted by this
  // rectangle's corner.
  TRect client = Form->ClientBounds();
  // The panel's sunken edge starts with grey at its top-left corner.
  EXPECT_EQ(canvas.Pixel(client.Left + 10, client.Top + 20), clGray);
  ASSERT_FALSE(canvas.Texts().empty());
  const auto& text = canvas.Texts().back();
  EXPECT_EQ(text.Text, "Kanal");
  EXPECT_EQ(text.X, client.Left + 10 + 2 + 5);
  EXPECT_EQ(text.Y, client.Top + 20 + 2 + 6);
  // The caption bar is in the active caption colour.
  EXPECT_EQ(canvas.Pixel(client.Left + 40, 8), clNavy);
}

TEST_F(ShownFormTest, MouseGoesToTheControlUnderItOrToTheOneHoldingIt) {
  std::vector<std::string> log;
  auto note = [&](const char* what) {
    // Each entry reads as event, control name, button number and position within that control, for
    // example "down lb 0 1,1".
    return [&log, what](TObject* s, TMouseButton b, TShiftState, int x, int y) {
      log.push_back(std::string(what) + " " + static_cast<TComponent*>(s)->Name() + " " +
                    std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    };
  };
  Label->SetName("lb");
  Panel->SetName("pn");
  // The casts give both elements one type, without which the braced list would not compile.
  for (TControl* c : {static_cast<TControl*>(Label), static_cast<TControl*>(Panel)}) {
    c->OnMouseDown = note("down");
    c->OnMouseUp = note("up");
    c->OnMouseMove = [&log](TObject* s, TShiftState, int x, int y) {
      log.push_back("move " + static_cast<TComponent*>(s)->Name() + " " + std::to_string(x) + "," +
                    std::to_string(y));
    };
  }
  // The label's corner is at 17,28 in the form, so 18,29 reaches it as 1,1.
  Form->MouseInput(maDown, mbLeft, ssLeft, 18, 29);
  // The holding label gets positions beyond its own bounds: 250 - 17 = 233 and 150 - 28 = 122.
  Form->MouseInput(maMove, mbLeft, ssLeft, 250, 150); // outside: the label holds the mouse
  Form->MouseInput(maUp, mbLeft, 0, 250, 150);
  Form->MouseInput(maDown, mbRight, ssRight, 18, 29);
  // The point is past the label but within the panel, whose inner corner is at 12,22, so it
  // arrives as 88,68.
  Form->MouseInput(maMove, mbLeft, ssRight, 100, 90); // right button: no hold
  Label->SetEnabled(false);
  // The same point as before now counts from the panel's inner corner: 18 - 12 = 6 and 29 - 22 =
  // 7.
  Form->MouseInput(maUp, mbRight, 0, 18, 29); // a disabled label: its parent
  EXPECT_EQ(log, (std::vector<std::string>{"down lb 0 1,1", "move lb 233,122", "up lb 0 233,122",
                                           "down lb 1 1,1", "move pn 88,68", "up pn 1 6,7"}));
  EXPECT_EQ(Form->ControlAtPoint({150, 150}), Form);
  // The cursor is the one of the control under the pointer.
  Panel->SetCursor(crHandPoint);
  // This point is in the panel but beyond the label, which ends at 57,41.
  EXPECT_EQ(Form->CursorAt({60, 60}), crHandPoint);
  EXPECT_EQ(Form->CursorAt({150, 150}), crDefault);
}

TEST_F(ShownFormTest, PostedMouseMessagesReachTheControls) {
  std::vector<std::string> log;
  Label->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back("down " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) +
                  "," + std::to_string(y));
  };
  Label->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  // Packs x into the low 16 bits and y above them. The narrowing casts keep a negative x from
  // spilling its sign bits into y.
  auto point = [](int x, int y) { return LPARAM(uint16_t(int16_t(x)) | uint32_t(y) << 16); };
  // SendMessageA returns after the message is handled, so the log can be read straight away. The
  // flags for the left button and Shift arrive as shift state 9.
  SendMessageA(Form->Handle(), WM_LBUTTONDOWN, 0x0001 | 0x0004, point(18, 29));
  // The x of -5 must be read back as signed: -5 - 17 = -22.
  SendMessageA(Form->Handle(), WM_MOUSEMOVE, 0x0001, point(-5, 29)); // held: outside too
  EXPECT_EQ(log, (std::vector<std::string>{"down 0 9 1,1", "move -22,1"}));
}

TEST_F(ShownFormTest, FreeingTheControlHoldingTheMouseLetsGo) {
  Form->MouseInput(maDown, mbLeft, ssLeft, 18, 29);
  // The label holding the mouse goes with its parent panel, so the release must reach the form and
  // not a freed control.
  Panel->Free();
  int downs = 0;
  Form->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
  Form->MouseInput(maUp, mbLeft, 0, 18, 29);
  EXPECT_EQ(downs, 1);
}

} // namespace

namespace {

// What a control paints of its bounds, on a bitmap filled with a colour
// that no control paints.
constexpr TColor Untouched = 0x123456;

TEST(OpaqueControlTest, AnOpaqueControlPaintsEveryPixelOfItsBounds) {
  // Opaque is checked twice: against the csOpaque flag and against the pixels really painted. A
  // control that claims too much would leave stale pixels, since what lies beneath it is skipped.
  struct TCase {
    const char* What;
    std::function<TControl*(TComponent*)> Make;
    bool Opaque;
  };
  auto shape = [](std::function<void(TShape*)> set) {
    return [set](TComponent* owner) -> TControl* {
      auto* s = new TShape(owner);
      set(s);
      return s;
    };
  };
  auto label = [](bool transparent) {
    return [transparent](TComponent* owner) -> TControl* {
      auto* l = new TLabel(owner);
      l->SetCaption("-----------");
      l->SetTransparent(transparent);
      return l;
    };
  };
  auto panel = [](std::function<void(TPanel*)> set) {
    return [set](TComponent* owner) -> TControl* {
      auto* p = new TPanel(owner);
      set(p);
      return p;
    };
  };
  const TCase cases[] = {
      {"panel", panel([](TPanel*) {}), true},
      {"panel with a plain border", panel([](TPanel* p) {
         p->SetBorderStyle(bsSingle);
         p->SetCtl3D(false);
       }),
       true},
      {"panel without a colour", panel([](TPanel* p) { p->SetColor(clNone); }), false},
      {"label", label(false), true},
      {"transparent label", label(true), false},
      {"rectangle", shape([](TShape*) {}), true},
      {"rectangle without outline", shape([](TShape* s) { s->Pen()->SetStyle(psClear); }), true},
      {"rectangle with a wide outline", shape([](TShape* s) { s->Pen()->SetWidth(3); }), false},
      {"rectangle without fill", shape([](TShape* s) { s->Brush()->SetStyle(bsClear); }), false},
      {"ellipse", shape([](TShape* s) { s->SetShape(stEllipse); }), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case gets a fresh owner, which frees the control at the end of the pass.
    TPanel owner(nullptr);
    TControl* control = c.Make(&owner);
    control->SetBounds(0, 0, 30, 17);
    EXPECT_EQ((control->ControlStyle() & csOpaque) != 0, c.Opaque);
    TBitmapCanvas canvas(30, 17, Untouched);
    control->PaintControl(canvas);
    int untouched = 0;
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 30; ++x)
        untouched += canvas.Pixel(x, y) == Untouched;
    if (c.Opaque)
      EXPECT_EQ(untouched, 0);
    else
      EXPECT_GT(untouched, 0);
  }
}

// A meter's strip: a transparent tick label behind a segment, both on a
// silver panel.
class CoveredPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 120, 100);
    Strip = new TPanel(Form);
    Strip->SetBounds(5, 5, 53, 60);
    Strip->SetColor(clSilver);
    Strip->SetParent(Form);
    Tick = new TLabel(Form);
    Tick->SetBounds(4, 10, 40, 13);
    Tick->SetCaption("-----------");
    Tick->SetTransparent(true);
    Tick->SetParent(Strip);
    // Put in after the label, the segment lies over it: they share 6 to 21 across and 10 to 13
    // down.
    Segment = new TShape(Form);
    Segment->SetBounds(6, 8, 15, 5);
    Segment->Brush()->SetColor(clGray);
    Segment->SetParent(Strip);
    Form->Show();
    // This bitmap is kept through the whole test, as a real screen would be, so an area wrongly
    // left unpainted shows up as a stale pixel.
    Screen = std::make_unique<TBitmapCanvas>(Form->Width(), Form->Height());
    Form->PaintWindow(*Screen);
  }
  void TearDown() override { Form->Free(); }
  // Paints the update region over the screen, and returns how many texts
  // that drew; the screen then shows what a whole paint shows.
  size_t PaintUpdate() {
    size_t before = Screen->Texts().size();
    TRect client = Form->ClientBounds();
    // The shift to the client's origin must not last, or a second call would add it again.
    Screen->Save();
    Screen->Translate(client.Left, client.Top);
    Form->PaintUpdate(*Screen);
    Screen->Restore();
    TBitmapCanvas whole(Form->Width(), Form->Height());
    Form->PaintWindow(whole);
    for (int y = 0; y < Form->Height(); ++y)
      for (int x = 0; x < Form->Width(); ++x)
        if (Screen->Pixel(x, y) != whole.Pixel(x, y))
          ADD_FAILURE() << "pixel " << x << "," << y;
    // Texts pile up on the kept bitmap, so only the difference belongs to this update. The
    // comparison paint records its own texts elsewhere.
    return Screen->Texts().size() - before;
  }
  TForm* Form;
  TPanel* Strip;
  TLabel* Tick;
  TShape* Segment;
  std::unique_ptr<TBitmapCanvas> Screen;
};

TEST_F(CoveredPaintTest, WhatAnOpaqueControlCoversIsNotPainted) {
  // The segment lights: the label and the panel beneath it stay unpainted.
  Segment->Brush()->SetColor(clLime);
  // No text is drawn because the marked area is the segment's own, which it covers completely.
  EXPECT_EQ(PaintUpdate(), 0u);
  // The label itself changes: it is painted, the segment over it too.
  Tick->SetCaption("----------");
  // The new caption is one dash shorter, so it is a real change.
  EXPECT_EQ(PaintUpdate(), 1u);
  // A segment that hides shows the label again.
  Segment->SetVisible(false);
  EXPECT_EQ(PaintUpdate(), 1u);
}

} // namespace
