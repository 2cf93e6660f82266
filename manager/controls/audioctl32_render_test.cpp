// The meter as the display draws it: lit segments in their colours, dark
// ones grey, through the same painting the Qt desktop shows on screen.
#include <gtest/gtest.h>

#include "manager/controls/audioctl32.h"
#include "platform/display/qt/render.h"
#include "platform/vcl/forms.h"

namespace {

constexpr uint32_t Green = 0xFF00FF00, Orange = 0xFFFF8000, Red = 0xFFFF0000, Grey = 0xFF808080;

class MeterRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 100, 220);
    // The mixers' meters: 163 high, segments of 5, one red and twelve
    // orange above 27 green.
    Meter = new TLevelMeter(Form);
    Meter->SetParent(Form);
    Meter->SetBounds(20, 10, 17, 163);
    Meter->SetLumiHeight(5);
    Meter->SetNumLumisRed(1);
    Meter->SetNumLumisOrange(12);
  }
  void TearDown() override { Form->Free(); }
  // The colour in the middle of a segment.
  uint32_t Segment(const TRenderedImage& image, int index) {
    TLumi* lumi = Meter->Lumi(index);
    TPoint o = lumi->OriginIn(Form);
    TRect client = Form->ClientBounds();
    return image.Pixel(client.Left + o.X + lumi->Width() / 2,
                       client.Top + o.Y + lumi->Height() / 2);
  }
  TForm* Form;
  TLevelMeter* Meter;
};

TEST_F(MeterRenderTest, LitSegmentsShowInTheirColours) {
  ASSERT_EQ(Meter->LumiCount(), 40);
  Meter->SetLevel(16422); // up to segment 31, into the orange
  TRenderedImage image = RenderForm(*Form);
  EXPECT_EQ(Segment(image, 0), Green);
  EXPECT_EQ(Segment(image, 26), Green);
  EXPECT_EQ(Segment(image, 27), Orange);
  EXPECT_EQ(Segment(image, 31), Orange);
  EXPECT_EQ(Segment(image, 32), Grey);
  EXPECT_EQ(Segment(image, 39), Grey);
  Meter->SetLevel(32767);
  image = RenderForm(*Form);
  EXPECT_EQ(Segment(image, 38), Orange);
  EXPECT_EQ(Segment(image, 39), Red);
}

} // namespace
