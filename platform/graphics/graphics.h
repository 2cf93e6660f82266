// Colours, fonts, pens, brushes and the canvas that controls paint on.
//
// TCanvas does all the geometry itself (coordinate origin, clipping, lines,
// frames, ellipses, the "&" of captions) and reduces it to a few device
// primitives: fill a rectangle, draw a text, draw an image. A display
// backend implements those primitives; everything else looks the same on
// every backend, pixel for pixel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/classes.h"

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// A rectangle from (Left, Top) up to but not including (Right, Bottom).
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool ContainsRect(const TRect& r) const {
    return r.Left >= Left && r.Top >= Top && r.Right <= Right && r.Bottom <= Bottom;
  }
  bool Intersects(const TRect& r) const {
    return r.Left < Right && Left < r.Right && r.Top < Bottom && Top < r.Bottom;
  }
  TRect Intersect(const TRect& r) const;
  TRect Union(const TRect& r) const;
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TRect Inflate(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
  bool operator==(const TRect&) const = default;
};

inline TRect Bounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// The mouse pointer's shapes.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// Colours are $00BBGGRR. Values with the top bit set name a colour of the
// system's scheme by its index.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// No colour: a clear background.
constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor clScrollBar = TColor(0x80000000);
constexpr TColor clBackground = TColor(0x80000001);
constexpr TColor clActiveCaption = TColor(0x80000002);
constexpr TColor clInactiveCaption = TColor(0x80000003);
constexpr TColor clMenu = TColor(0x80000004);
constexpr TColor clWindow = TColor(0x80000005);
constexpr TColor clWindowFrame = TColor(0x80000006);
constexpr TColor clMenuText = TColor(0x80000007);
constexpr TColor clWindowText = TColor(0x80000008);
constexpr TColor clCaptionText = TColor(0x80000009);
constexpr TColor clActiveBorder = TColor(0x8000000A);
constexpr TColor clInactiveBorder = TColor(0x8000000B);
constexpr TColor clAppWorkSpace = TColor(0x8000000C);
constexpr TColor clHighlight = TColor(0x8000000D);
constexpr TColor clHighlightText = TColor(0x8000000E);
constexpr TColor clBtnFace = TColor(0x8000000F);
constexpr TColor clBtnShadow = TColor(0x80000010);
constexpr TColor clGrayText = TColor(0x80000011);
constexpr TColor clBtnText = TColor(0x80000012);
constexpr TColor clInactiveCaptionText = TColor(0x80000013);
constexpr TColor clBtnHighlight = TColor(0x80000014);
constexpr TColor cl3DDkShadow = TColor(0x80000015);
constexpr TColor cl3DLight = TColor(0x80000016);
constexpr TColor clInfoText = TColor(0x80000017);
constexpr TColor clInfoBk = TColor(0x80000018);

// The plain $00BBGGRR value of a colour: system colours as the standard
// Windows 95 scheme has them.
TColor ColorToRGB(TColor color);

// Pens, brushes and fonts tell their owner when they change.
class TGraphicsObject : public TObject {
public:
  TNotifyEvent OnChange;

protected:
  void Changed();
};

using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

// A font by face name, height in pixels and style. A negative height is the
// height of the characters, a positive one that of the whole cell; Size is
// the height in points at 96 pixels per inch.
class TFont : public TGraphicsObject {
public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value);
  int Height() const { return FHeight; }
  void SetHeight(int value);
  int Size() const { return -MulDiv(FHeight, 72, 96); }
  void SetSize(int value) { SetHeight(-MulDiv(value, 96, 72)); }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);

  // Takes every property of the source; one change notification at most.
  void Assign(const TFont& source);
  bool SameAs(const TFont& other) const {
    return FName == other.FName && FHeight == other.FHeight && FStyle == other.FStyle &&
           FColor == other.FColor;
  }

private:
  std::string FName = "MS Sans Serif";
  int FHeight = -11;
  TFontStyles FStyle = 0;
  TColor FColor = clWindowText;
};

enum TPenStyle { psSolid, psClear };

class TPen : public TGraphicsObject {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  int Width() const { return FWidth; }
  void SetWidth(int value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle value);
  void Assign(const TPen& source);

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
};

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle value);
  void Assign(const TBrush& source);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// The vertical measures of a font's text, in pixels.
struct TTextMetric {
  int Ascent = 0;
  int Descent = 0;
  int Height() const { return Ascent + Descent; }
};

// Text measured without a surface, from the advance widths of the
// metric-compatible sans-serif faces: what labels size themselves by.
int DefaultTextWidth(const TFont& font, std::string_view text);
TTextMetric DefaultTextMetric(const TFont& font);

// A caption's text as shown: "&x" underlines x, "&&" is a plain "&".
std::string StripHotkey(std::string_view caption);
// A caption as a name says it: as shown, without the blanks around it.
std::string CaptionName(std::string_view caption);
// The capital of a letter of ASCII and Latin-1 (ä gives Ä); any other
// character as it is.
char32_t UpperChar(char32_t c);
// The character a caption's single "&" marks, in upper case; 0 for none.
char32_t HotkeyChar(std::string_view caption);

class TCanvas : public TObject {
public:
  TCanvas();
  ~TCanvas() override;

  TFont* Font() { return &FFont; }
  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }

  // All coordinates are those of the current origin. Rectangles exclude
  // their right and bottom edges; lines exclude their end point.
  void FillRect(const TRect& r);
  // A one-pixel frame in the brush colour.
  void FrameRect(const TRect& r);
  // Outlined with the pen (inside the rectangle), filled with the brush.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y) { FPenPos = {x, y}; }
  void LineTo(int x, int y);
  void SetPixel(int x, int y, TColor color);
  // The top-left corner of the text cell at (x, y); the background is
  // filled with the brush unless the brush is clear.
  void TextOut(int x, int y, std::string_view text);
  // As TextOut, clipped to r.
  void TextRect(const TRect& r, int x, int y, std::string_view text);
  // A caption with its hotkey underlined (see StripHotkey).
  void CaptionOut(int x, int y, std::string_view caption);
  int TextWidth(std::string_view text);
  int TextHeight(std::string_view text);
  // width × height pixels of 0xAARRGGBB, rows from the top; alpha below
  // 128 is transparent.
  void DrawImage(int x, int y, int width, int height, const uint32_t* pixels);

  // The clip and origin state; Restore undoes everything since its Save.
  void Save();
  void Restore();
  // How many saved states Restore has to undo.
  size_t SaveDepth() const { return FStates.size(); }
  void Translate(int dx, int dy);
  void IntersectClip(const TRect& r);
  // The clip rectangle in current coordinates.
  TRect ClipRect() const { return FClip.Offset(-FOrigin.X, -FOrigin.Y); }

protected:
  // The device primitives, in device coordinates. DoFillRect gets a
  // rectangle already inside the clip; the others are clipped to
  // DeviceClip() by the backend.
  virtual void DoFillRect(const TRect& r, TColor rgb) = 0;
  virtual void DoText(int x, int y, std::string_view text, const TFont& font) = 0;
  virtual void DoImage(int x, int y, int width, int height, const uint32_t* pixels);
  virtual int DoTextWidth(const TFont& font, std::string_view text);
  virtual TTextMetric DoTextMetric(const TFont& font);
  // Tells the backend that the clip changed.
  virtual void ClipChanged() {}

  // Sets the device clip that drawing starts with.
  void SetDeviceClip(const TRect& r);
  const TRect& DeviceClip() const { return FClip; }

private:
  void Fill(TRect r, TColor color);
  void Line(TPoint a, TPoint b, TColor color);

  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  TPoint FPenPos;
  TPoint FOrigin;
  TRect FClip{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};
  std::vector<std::pair<TPoint, TRect>> FStates;
};

// Draws width rings of a 3-D frame just inside rect: top and left in
// topColor, bottom and right (with the two far corners) in bottomColor.
// rect becomes the area inside the frame.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// A canvas over memory: width × height pixels of $00BBGGRR. Texts are not
// rasterised but listed, with where and how they were drawn; tests and
// headless snapshots read both.
class TBitmapCanvas : public TCanvas {
public:
  struct TTextRecord {
    int X, Y;
    std::string Text;
    std::string FontName;
    int FontHeight;
    TFontStyles FontStyle;
    TColor Color;
    TRect Clip;
  };

  TBitmapCanvas(int width, int height, TColor background = clWhite);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The pixel, or clNone outside the bitmap.
  TColor Pixel(int x, int y) const;
  const std::vector<TTextRecord>& Texts() const { return FTexts; }

protected:
  void DoFillRect(const TRect& r, TColor rgb) override;
  void DoText(int x, int y, std::string_view text, const TFont& font) override;

private:
  int FWidth;
  int FHeight;
  std::vector<TColor> FPixels;
  std::vector<TTextRecord> FTexts;
};
