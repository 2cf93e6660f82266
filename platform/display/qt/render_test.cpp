/*
 * Checks the offscreen rendering by reading single pixels of a small form, and the mapping of
 * fonts and characters to Qt's. The fixture builds a new form for each of its tests and frees it
 * afterwards, without ever showing it. The font test renders an empty form first, only to have
 * Qt's application running before it measures text.
 */
#include <QGuiApplication>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/display/qt/qtcanvas.h"
#include "platform/display/qt/render.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/design.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

constexpr uint32_t Black = 0xFF000000, Navy = 0xFF000080, White = 0xFFFFFFFF;

class RenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetCaption("Muster");
    Form->SetBounds(0, 0, 240, 120);
    Box = Place<TCheckBox>(Form, Form, "", 8, 8, 100, 17);
    Box->SetCaption("&Fader");
    Box->SetChecked(true);
    Mute = Place<TSpeedButton>(Form, Form, "", 8, 40, 20, 16);
    Mute->SetCaption("M");
    Mute->SetGroupIndex(1);
    Mute->SetDown(true);
    Label = Place<TLabel>(Form, Form, "", 120, 8, 100, 20);
    Label->SetCaption("Kanal 1");
  }
  void TearDown() override { Form->Free(); }
  // A point of a control, in window coordinates.
  TPoint At(TControl* c, int x, int y) {
    TPoint o = c->OriginIn(Form);
    TRect client = Form->ClientBounds();
    // The image includes the frame and caption, while OriginIn counts from the client area, so the
    // client's offset is added: At(Mute, 19, 15) is client point (27, 55) plus that offset.
    return {client.Left + o.X + x, client.Top + o.Y + y};
  }
  TForm* Form;
  TCheckBox* Box;
  TSpeedButton* Mute;
  TLabel* Label;
};

TEST_F(RenderTest, ControlsPaintThemselvesIntoTheImage) {
  TRenderedImage image = RenderForm(*Form);
  ASSERT_EQ(image.Width, 240);
  ASSERT_EQ(image.Height, 120);
  EXPECT_EQ(image.Pixel(60, 10), Navy); // the caption bar
  // The tick of the checked box, the pushed-in edge of the mute button.
  TPoint tick = At(Box, 9, 2 + 3);
  EXPECT_EQ(image.Pixel(tick.X, tick.Y), Black);
  // A pushed-in button is dark at its top left and light at its bottom right; (19, 15) below is
  // the last pixel of its 20 × 16.
  TPoint edge = At(Mute, 0, 0);
  EXPECT_EQ(image.Pixel(edge.X, edge.Y), Black);
  TPoint far = At(Mute, 19, 15);
  EXPECT_EQ(image.Pixel(far.X, far.Y), White);
  // The label's text leaves dark pixels in its area.
  int dark = 0;
  for (int y = 0; y < Label->Height(); ++y)
    for (int x = 0; x < Label->Width(); ++x) {
      TPoint p = At(Label, x, y);
      // The opaque alpha byte is masked off, or no pixel would be below the limit. A grey of 0x3F
      // counts as dark, one of 0x40 does not.
      dark += (image.Pixel(p.X, p.Y) & 0xFFFFFF) < 0x404040;
    }
  EXPECT_GT(dark, 20);
}

TEST_F(RenderTest, ImageGoesToAPngFile) {
  std::string path = (std::filesystem::temp_directory_path() / "tarvox-render-test.png").string();
  std::string error;
  EXPECT_TRUE(RenderFormToPng(*Form, path, error));
  EXPECT_GT(std::filesystem::file_size(path), 100u);
  std::filesystem::remove(path);
  EXPECT_FALSE(RenderFormToPng(*Form, "/nonexistent-folder/x.png", error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos);
}

TEST(QtFontTest, FacesMapToMetricCompatibleOnes) {
  RenderForm(*std::make_unique<TForm>(nullptr));
  TFont font;
  font.SetName("Arial");
  font.SetHeight(-13);
  QFont q = QtFont(font);
  EXPECT_EQ(q.family(), "Liberation Sans");
  EXPECT_EQ(q.pixelSize(), 13);
  font.SetName("MS Sans Serif");
  // A positive height is that of the whole cell, so 15 gives letters of 13 pixels; the negative
  // one above is the letter size itself.
  font.SetHeight(15);
  EXPECT_EQ(QtFont(font).family(), "Liberation Sans");
  EXPECT_EQ(QtFont(font).pixelSize(), 13);
  // Texts measure about as the platform measures them without a display.
  font.SetHeight(-11);
  int qt = QFontMetrics(QtFont(font)).horizontalAdvance(QtText("Sound System", font));
  EXPECT_NEAR(qt, DefaultTextWidth(font, "Sound System"), 3);
}

TEST(QtTextTest, SymbolCharactersBecomeTheirUnicodeForms) {
  TFont symbol;
  symbol.SetName("Symbol");
  // The lower bracket corners the mixers draw beside their link boxes.
  EXPECT_EQ(QtText("\xEB", symbol), QString(QChar(0x23A3)));
  // Character 0xFB written as UTF-8, while the 0xEB before it is a lone byte and no valid UTF-8:
  // both spellings must reach the symbol table.
  EXPECT_EQ(QtText("\xC3\xBB", symbol), QString(QChar(0x23A6)));
  EXPECT_EQ(QtText("a", symbol), QString(QChar(0x03B1)));
  TFont plain;
  EXPECT_EQ(QtText("f\xC3\xBCr", plain), QString::fromUtf8("für"));
  EXPECT_EQ(QtText("f\xFCr", plain), QString::fromUtf8("für"));
}

} // namespace
