// A form's non-client area: its frame, caption bar and caption buttons.
#include "platform/vcl/forms.h"

#include <algorithm>

#include "platform/user/icons.h"

namespace {

// A caption button: a raised face with a glyph drawn by draw.
template <class F> void CaptionButton(TCanvas& canvas, TRect r, F draw) {
  // Frame3D leaves r a pixel smaller on each side, so the two calls make a two-pixel bevel and
  // FillRect covers just the face inside it. The brush is left in clBtnText for draw, which
  // changes it for a disabled glyph.
  Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
  Frame3D(canvas, r, cl3DLight, clBtnShadow, 1);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(r);
  canvas.Brush()->SetColor(clBtnText);
  draw(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
}

} // namespace

void TForm::PaintNonClient(TCanvas& canvas) {
  if (FBorderStyle == bsNone)
    return;
  TRect r{0, 0, Width(), Height()};
  Frame3D(canvas, r, cl3DLight, cl3DDkShadow, 1);
  Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clActiveBorder);
  // The two bevels above are the first two pixels of the frame; this fills the rest with one-pixel
  // rings: two for a frame of 4, one for a frame of 3.
  for (int i = 2; i < FrameSize(); ++i) {
    canvas.FrameRect(r);
    r = r.Inflate(-1, -1);
  }
  // The caption bar and the line below it.
  int f = FrameSize();
  // With a frame of 4 and a caption height of 19 the bar covers rows 4 to 21 and the line row 22;
  // the client area starts at row 23, as ClientBounds has it.
  TRect bar{f, f, Width() - f, f + CaptionHeight() - 1};
  canvas.Brush()->SetColor(clActiveCaption);
  canvas.FillRect(bar);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect({bar.Left, bar.Bottom, bar.Right, bar.Bottom + 1});

  int textLeft = bar.Left + 2;
  const std::vector<TIconImage>* icon = FIcon ? IconImages(FIcon) : nullptr;
  if (icon && FBorderStyle != bsDialog && !icon->empty()) {
    // The last image stands in when none has the size 16.
    const TIconImage* small = &icon->back();
    for (const TIconImage& image : *icon)
      if (image.Size == 16)
        small = &image;
    int size = std::min(small->Size, bar.Height() - 2);
    canvas.DrawImage(bar.Left + 1, bar.Top + (bar.Height() - size) / 2, small->Size, size,
                     small->Pixels.data());
    textLeft = bar.Left + small->Size + 3;
  }

  // The buttons, from the right: close, then maximise and minimise.
  int bw = CaptionHeight() - 3, bh = CaptionHeight() - 5;
  TRect button = Bounds(bar.Right - 2 - bw, bar.Top + 2, bw, bh);
  int buttonsLeft = button.Left;
  CaptionButton(canvas, button, [&](int cx, int cy) {
    for (int i = -3; i <= 3; ++i) {
      canvas.FillRect(Bounds(cx + i - 1, cy + i - 1, 2, 1));
      canvas.FillRect(Bounds(cx - i - 1, cy + i - 1, 2, 1));
    }
  });
  bool framed = FBorderStyle == bsSizeable || FBorderStyle == bsSingle;
  bool dialog = FBorderStyle == bsDialog;
  bool minimise = (framed || dialog) && (FBorderIcons & biMinimize);
  // The two buttons come as a pair: a framed form with just one of the icons shows the other
  // greyed, and a dialog with biMinimize shows a greyed maximise. A dialog with biMaximize alone
  // gets neither.
  bool maximise = (framed && (FBorderIcons & biMaximize)) || minimise;
  if (minimise || maximise) {
    bool maximiseEnabled = framed && (FBorderIcons & biMaximize);
    button = button.Offset(-bw - 2, 0);
    CaptionButton(canvas, button, [&](int cx, int cy) {
      // A disabled glyph is engraved: white below right, grey on top.
      auto glyph = [&](int dx, int dy) {
        TRect box = Bounds(cx - 5 + dx, cy - 5 + dy, 9, 9);
        canvas.FrameRect(box);
        canvas.FillRect(Bounds(box.Left, box.Top + 1, 9, 1));
      };
      if (!maximiseEnabled) {
        canvas.Brush()->SetColor(clBtnHighlight);
        glyph(1, 1);
        canvas.Brush()->SetColor(clBtnShadow);
      }
      glyph(0, 0);
    });
    button = button.Offset(-bw, 0);
    CaptionButton(canvas, button, [&](int cx, int cy) {
      if (!minimise) {
        canvas.Brush()->SetColor(clBtnHighlight);
        canvas.FillRect(Bounds(cx - 3, cy + 3, 6, 2));
        canvas.Brush()->SetColor(clBtnShadow);
      }
      canvas.FillRect(Bounds(cx - 4, cy + 2, 6, 2));
    });
    buttonsLeft = button.Left;
  }

  canvas.Save();
  // The clip ends two pixels short of the leftmost button, so a long caption is cut off there
  // instead of running over the buttons.
  canvas.IntersectClip({textLeft, bar.Top, buttonsLeft - 2, bar.Bottom});
  canvas.Font()->Assign(*Font());
  canvas.Font()->SetName("MS Sans Serif");
  canvas.Font()->SetHeight(-11);
  canvas.Font()->SetStyle(fsBold);
  canvas.Font()->SetColor(clCaptionText);
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextOut(textLeft, bar.Top + (bar.Height() - canvas.TextHeight(Caption())) / 2, Caption());
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Restore();
}
