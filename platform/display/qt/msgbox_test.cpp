#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/display/qt/qtdesktop.h"
#include "platform/display/qt/render.h"
#include "platform/vcl/msgbox.h"

namespace {

constexpr uint32_t Black = 0xFF000000, White = 0xFFFFFFFF, Red = 0xFFFF0000, Yellow = 0xFFFFFF00;

void OpenOffscreen() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string error;
  ASSERT_TRUE(OpenQtApplication(error)) << error;
}

// A point of a control of the box, in window coordinates.
TPoint At(TForm& form, TControl* c, int x, int y) {
  TPoint o = c->OriginIn(&form);
  TRect client = form.ClientBounds();
  return {client.Left + o.X + x, client.Top + o.Y + y};
}

struct TIconCase {
  UINT Flags;
  int X, Y; // in the icon
  uint32_t Colour;
};

class MessageBoxIconTest : public ::testing::TestWithParam<TIconCase> {};

// The icon of the flags, told apart by its colours: a red disc with a
// white cross, a yellow triangle with a black mark, a white balloon.
TEST_P(MessageBoxIconTest, IconOfTheFlagsIsDrawn) {
  OpenOffscreen();
  const TIconCase& c = GetParam();
  TMessageBoxForm box("Text", "Titel", c.Flags);
  ASSERT_NE(box.Icon(), nullptr);
  TRenderedImage image = RenderForm(box);
  TPoint p = At(box, box.Icon(), c.X, c.Y);
  EXPECT_EQ(image.Pixel(p.X, p.Y), c.Colour) << "at " << c.X << "," << c.Y;
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxIconTest,
                         ::testing::Values(TIconCase{MB_ICONHAND, 6, 16, Red},
                                           TIconCase{MB_ICONHAND, 16, 16, White},
                                           TIconCase{MB_ICONEXCLAMATION, 15, 28, Yellow},
                                           TIconCase{MB_ICONEXCLAMATION, 15, 15, Black},
                                           TIconCase{MB_ICONQUESTION, 5, 13, White},
                                           TIconCase{MB_ICONASTERISK, 26, 13, White}));

// The default button wears the black frame, the others do not.
TEST(MessageBoxRenderTest, DefaultButtonWearsTheFrame) {
  OpenOffscreen();
  TMessageBoxForm box("Weiter?", "Frage", MB_YESNO | MB_DEFBUTTON2);
  TRenderedImage image = RenderForm(box);
  TButton* yes = box.Buttons()[0];
  TButton* no = box.Buttons()[1];
  TPoint noEdge = At(box, no, no->Width() / 2, 0);
  TPoint yesEdge = At(box, yes, yes->Width() / 2, 0);
  EXPECT_EQ(image.Pixel(noEdge.X, noEdge.Y), Black);
  EXPECT_NE(image.Pixel(yesEdge.X, yesEdge.Y), Black);
}

} // namespace
