// The settings dialog as the display draws it: both pages and the three
// views of the MIDI filters, over a record whose bits each view must show.
#include <gtest/gtest.h>

#include "manager/settings/frmCfg.h"
#include "platform/display/qt/render.h"
#include "platform/vcl/designtext.h"

namespace {

constexpr uint32_t Black = 0xFF000000, Grey = 0xFF808080;

class SettingsDialogLookTest : public ::testing::Test {
protected:
  void SetUp() override {
    TMidiPortFilter& port = Block.Card[1].MidiPort[0];
    port.FiltersOn = -1;
    port.Commands[1] = 0x0005; // note on, channels 1 and 3
    port.Commands[5] = 0x8000; // channel aftertouch, channel 16
    Block.Card[1].Latency = 20;
    Dialog = TForm::Create<TdlgCfg>(nullptr, Block, 1, 2);
    Dialog->Show();
  }
  void TearDown() override { Dialog->Free(); }

  // The check box as drawn: its mark black, grey, or none.
  uint32_t Mark(const TRenderedImage& image, TCustomCheckBox* box) {
    TPoint o = box->OriginIn(Dialog);
    TRect client = Dialog->ClientBounds();
    int x = client.Left + o.X, y = client.Top + o.Y + (box->Height() - 13) / 2;
    uint32_t found = 0;
    for (int row = 3; row < 10; ++row)
      for (int col = 3; col < 10; ++col)
        if (uint32_t p = image.Pixel(x + col, y + row); p == Black || p == Grey)
          found = p;
    return found;
  }
  TCustomCheckBox* Box(const std::string& name) { return Designed<TCustomCheckBox>(Dialog, name); }
  TCustomCheckBox* Cell(int row, int channel) {
    auto* panel = Designed<TPanel>(Dialog, "Panel" + std::to_string(5 + row));
    return dynamic_cast<TCustomCheckBox*>(panel->Controls(channel));
  }
  // Paints the dialog on a canvas that lists its texts.
  std::vector<TBitmapCanvas::TTextRecord> Texts() {
    TBitmapCanvas canvas(Dialog->Width(), Dialog->Height());
    Dialog->PaintWindow(canvas);
    return canvas.Texts();
  }

  TConfigBlock Block{};
  TdlgCfg* Dialog;
};

// On every page and view, each text is drawn whole within its control,
// and the groups' captions, and only they, are bold.
TEST_F(SettingsDialogLookTest, EveryTextFitsItsControlAndOnlyGroupCaptionsAreBold) {
  struct TView {
    TTabSheet* Page;
    TTabSheet* FilterView;
  } views[] = {{Dialog->tabAudio, nullptr},
               {Dialog->tabMidi, Dialog->tabCmdView},
               {Dialog->tabMidi, Dialog->tabChnView},
               {Dialog->tabMidi, Dialog->tabMatrixView}};
  for (const TView& view : views) {
    Dialog->pgMain->SetActivePage(view.Page);
    if (view.FilterView)
      Dialog->pgFilterView->SetActivePage(view.FilterView);
    int bold = 0;
    for (const auto& t : Texts()) {
      if (t.Text.empty())
        continue;
      TFont font;
      font.SetName(t.FontName);
      font.SetHeight(t.FontHeight);
      font.SetStyle(t.FontStyle);
      int width = DefaultTextWidth(font, t.Text);
      EXPECT_LE(t.X + width, t.Clip.Right + 1) << t.Text;
      EXPECT_GE(t.X, t.Clip.Left) << t.Text;
      bool group = t.Text.starts_with(" ") && t.Text.ends_with(" ") && t.Text.size() > 2;
      if (t.FontStyle & fsBold && t.Y > 30) {
        ++bold;
        EXPECT_TRUE(group) << t.Text << " is bold";
      }
    }
    EXPECT_EQ(bold, view.FilterView ? 3 : 4) << view.Page->Caption();
  }
}

// The page's controls as the dialog made them for the record: manual
// latency at 20, and the device list without a selection it cannot offer.
TEST_F(SettingsDialogLookTest, TheAudioPageShowsTheRecord) {
  TRenderedImage image = RenderForm(*Dialog);
  EXPECT_EQ(Dialog->lbMs->Caption(), "20");
  EXPECT_TRUE(Dialog->btnManLatency->Checked());
  // The latency bar's thumb sits a fifth of the way along.
  TRect thumb = Dialog->barLatency->ThumbRect();
  TPoint o = Dialog->barLatency->OriginIn(Dialog);
  TRect client = Dialog->ClientBounds();
  EXPECT_EQ(image.Pixel(client.Left + o.X + thumb.Left, client.Top + o.Y + thumb.Top + 2),
            0xFFFFFFFF);
  EXPECT_NEAR(thumb.Left, Dialog->barLatency->Width() * 19 / 99, 12);
  // Autonomous with no flags: no start/stop box checked, all usable.
  EXPECT_TRUE(Dialog->btnAutonom->Checked());
  for (TCustomCheckBox* box : {static_cast<TCustomCheckBox*>(Dialog->chkSyncPlay),
                               static_cast<TCustomCheckBox*>(Dialog->chkSyncGroup)})
    EXPECT_EQ(Mark(image, box), 0u);
}

// The three views of the same bits: by command (note on), by channel
// (channel 1), as a matrix; then with the filters off, all grey.
TEST_F(SettingsDialogLookTest, TheFilterViewsShowTheSameBits) {
  Dialog->pgMain->SetActivePage(Dialog->tabMidi);
  Dialog->pgFilterView->SetActivePage(Dialog->tabCmdView);
  TRenderedImage image = RenderForm(*Dialog);
  EXPECT_EQ(Mark(image, Box("ExtCheckBox3")), Black); // Kan. 1
  EXPECT_EQ(Mark(image, Box("ExtCheckBox4")), 0u);    // Kan. 2
  EXPECT_EQ(Mark(image, Box("ExtCheckBox5")), Black); // Kan. 3

  Dialog->pgFilterView->SetActivePage(Dialog->tabChnView);
  image = RenderForm(*Dialog);
  EXPECT_EQ(Mark(image, Box("CheckBox1")), Black); // Note on
  EXPECT_EQ(Mark(image, Box("CheckBox4")), 0u);    // Channel aftertouch

  Dialog->pgFilterView->SetActivePage(Dialog->tabMatrixView);
  image = RenderForm(*Dialog);
  for (int row = 0; row < 7; ++row)
    for (int channel = 0; channel < 16; ++channel) {
      bool on = (row == 0 && (channel == 0 || channel == 2)) || (row == 3 && channel == 15);
      EXPECT_EQ(Mark(image, Cell(row, channel)), on ? Black : 0u) << row << " " << channel;
    }

  Dialog->chkFiltersON->SetChecked(false);
  image = RenderForm(*Dialog);
  EXPECT_EQ(Mark(image, Cell(0, 0)), Grey);
  EXPECT_EQ(Mark(image, Box("CheckBox8")), 0u);
  EXPECT_FALSE(Box("CheckBox8")->Enabled());
}

} // namespace
