// The Windows 95 look that several controls share: button faces, sunken
// edges, the check box and radio button marks, captions and focus frames.
#pragma once

#include <string>

#include "platform/graphics/graphics.h"

// A push button's face in rect, raised or pushed in; rect becomes the area
// inside the edges.
void DrawButtonFace(TCanvas& canvas, TRect& rect, bool pushed);
// The two-pixel sunken edge of fields and boxes; rect becomes the inside.
void DrawSunkenEdge(TCanvas& canvas, TRect& rect);
// The 13 × 13 box of a check box at (x, y); pushed, grey (neither checked
// nor unchecked) and disabled boxes are grey inside, and the mark of the
// last two is grey too.
void DrawCheckBoxMark(TCanvas& canvas, int x, int y, bool checked, bool grayed, bool pushed,
                      bool disabled);
// The 12 × 12 circle of a radio button at (x, y).
void DrawRadioMark(TCanvas& canvas, int x, int y, bool checked, bool grey, bool disabled);
// A caption in the canvas font, its hotkey underlined; disabled captions
// are drawn engraved.
void DrawCaption(TCanvas& canvas, int x, int y, const std::string& caption, bool enabled);
// The dotted frame of the focused control: black dots, or the dots the
// inverted background would show where the frame lies on a colour.
void DrawFocusFrame(TCanvas& canvas, const TRect& rect, TColor background = clWhite);
// The width and height of a caption as shown, in the canvas font.
TPoint CaptionExtent(TCanvas& canvas, const std::string& caption);
