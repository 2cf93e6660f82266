/*
 * Builds a modal message box and gives back the id of the button that answered it. The constructor
 * wraps the text, measures it and derives the client size and the button row from that, so the
 * children only paint what was laid out beforehand. RunMessageBoxForm creates the box, may post it
 * an answer, runs it and frees it. Each button carries its id as its modal result, which closing
 * the box, a posted answer and Execute all rely on.
 */
#include "platform/vcl/msgbox.h"

#include <algorithm>

namespace {

// Posted by AnswerLater, with the answer in wParam.
constexpr UINT CM_ANSWER = 0xB030;

constexpr int Margin = 11;
constexpr int IconSize = 32;
constexpr int IconTextGap = 18;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int ButtonGap = 6;
constexpr int TextButtonGap = 14;

const char* ButtonCaption(int id) {
  switch (id) {
  case IDCANCEL:
    return "Cancel";
  case IDABORT:
    return "&Abort";
  case IDRETRY:
    return "&Retry";
  case IDIGNORE:
    return "&Ignore";
  case IDYES:
    return "&Yes";
  case IDNO:
    return "&No";
  default:
    return "OK";
  }
}

// A triangle pointing up, filled row by row, with a one-pixel outline.
void Triangle(TCanvas& canvas, int top, int bottom, int centre, TColor fill, TColor outline) {
  // For the icon's call (top 1, bottom 30) rows is 29, so half grows from 0 at the tip to 28 * 15
  // / 29 = 14 in the last row, which spans x 1 to 29 around centre 15.
  int rows = bottom - top;
  for (int y = top; y < bottom; ++y) {
    int half = (y - top) * 15 / rows;
    // The last row takes the outline colour over its whole width, which closes the base.
    canvas.Brush()->SetColor(y == bottom - 1 ? outline : fill);
    canvas.FillRect({centre - half, y, centre + half + 1, y + 1});
    canvas.Brush()->SetColor(outline);
    canvas.FillRect({centre - half, y, centre - half + 1, y + 1});
    canvas.FillRect({centre + half, y, centre + half + 1, y + 1});
  }
}

// A speech balloon with a tail at its bottom left.
void Balloon(TCanvas& canvas) {
  canvas.Pen()->SetColor(clBlack);
  canvas.Brush()->SetColor(clWhite);
  canvas.Ellipse(1, 1, 31, 26);
  // The tail moves one pixel left per row: white between black edges at x 8 and 12 in row 24, at x
  // 4 and 8 in row 28. Its white part also opens the balloon's outline where the two meet.
  for (int i = 0; i < 5; ++i) {
    canvas.Brush()->SetColor(clBlack);
    canvas.FillRect({8 - i, 24 + i, 9 - i, 25 + i});
    canvas.Brush()->SetColor(clWhite);
    canvas.FillRect({9 - i, 24 + i, 12 - i, 25 + i});
    canvas.Brush()->SetColor(clBlack);
    canvas.FillRect({12 - i, 24 + i, 13 - i, 25 + i});
  }
}

// A bold glyph centred in the balloon.
void BalloonGlyph(TCanvas& canvas, const char* glyph) {
  canvas.Font()->SetName("Times New Roman");
  canvas.Font()->SetHeight(-20);
  canvas.Font()->SetStyle(fsBold);
  canvas.Font()->SetColor(clBlue);
  // A clear brush keeps the text from painting a background box over the balloon; it is set solid
  // again for whatever is filled next.
  canvas.Brush()->SetStyle(bsClear);
  int w = canvas.TextWidth(glyph), h = canvas.TextHeight(glyph);
  canvas.TextOut(16 - w / 2, 13 - h / 2, glyph);
  canvas.Brush()->SetStyle(bsSolid);
}

} // namespace

TMessageBoxIcon::TMessageBoxIcon(TComponent* AOwner, UINT kind) : TControl(AOwner), FKind(kind) {
  SetBounds(0, 0, IconSize, IconSize);
}

void TMessageBoxIcon::Paint(TCanvas& canvas) {
  canvas.Brush()->SetStyle(bsSolid);
  switch (FKind) {
  case MB_ICONHAND:
    // A red disc with a white cross.
    canvas.Pen()->SetColor(clMaroon);
    canvas.Brush()->SetColor(clRed);
    canvas.Ellipse(1, 1, 31, 31);
    canvas.Brush()->SetColor(clWhite);
    for (int i = 0; i < 11; ++i) {
      // Each piece is two rows high and moves down by one, so neighbours overlap and the strokes
      // have no gaps; they cross at i = 5, at (15, 15).
      canvas.FillRect(Bounds(10 + i, 10 + i, 3, 2));
      canvas.FillRect(Bounds(20 - i, 10 + i, 3, 2));
    }
    break;
  case MB_ICONEXCLAMATION:
    // A yellow triangle with a black exclamation mark.
    Triangle(canvas, 1, 30, 15, clYellow, clBlack);
    canvas.Brush()->SetColor(clBlack);
    canvas.FillRect({14, 10, 17, 22});
    canvas.FillRect({14, 24, 17, 27});
    break;
  case MB_ICONQUESTION:
    Balloon(canvas);
    BalloonGlyph(canvas, "?");
    break;
  case MB_ICONASTERISK:
    Balloon(canvas);
    BalloonGlyph(canvas, "i");
    break;
  default:
    break;
  }
}

TMessageText::TMessageText(TComponent* AOwner, std::vector<std::string> lines)
    : TControl(AOwner), FLines(std::move(lines)) {}

void TMessageText::Paint(TCanvas& canvas) {
  canvas.Font()->Assign(*Font());
  canvas.Brush()->SetStyle(bsClear);
  // The same line height as the form's constructor uses for the text's height, so the lines fill
  // the control exactly.
  int lineHeight = DefaultTextMetric(*Font()).Height();
  for (size_t i = 0; i < FLines.size(); ++i)
    canvas.TextOut(0, int(i) * lineHeight, FLines[i]);
  canvas.Brush()->SetStyle(bsSolid);
}

// Splits at line breaks first, then wraps each line by the width measured in the font. Empty lines
// are kept, and an empty text gives one empty line, so the result is never empty.
std::vector<std::string> MessageLines(const std::string& text, const TFont& font, int maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    // Wrap at blanks: each piece takes as many words as fit.
    while (DefaultTextWidth(font, line) > maxWidth) {
      size_t cut = std::string::npos;
      for (size_t blank = line.find(' '); blank != std::string::npos;
           blank = line.find(' ', blank + 1)) {
        if (DefaultTextWidth(font, line.substr(0, blank)) > maxWidth)
          break;
        cut = blank;
      }
      // A cut at 0 would add an empty piece for a leading blank.
      if (cut == std::string::npos || cut == 0)
        break; // one word wider than the box stays whole
      lines.push_back(line.substr(0, cut));
      // The blanks at the cut are dropped. When only blanks follow, the size stands in for npos,
      // which substr would reject by throwing.
      line = line.substr(line.find_first_not_of(' ', cut) == std::string::npos
                             ? line.size()
                             : line.find_first_not_of(' ', cut));
    }
    lines.push_back(line);
    if (end == std::string::npos)
      break;
    // "\r\n" counts as one break, a lone "\r" or "\n" as one too: in "a\r\nb" end is 1 and the
    // next line starts at 3.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

TMessageBoxForm::TMessageBoxForm(const std::string& text, const std::string& caption, UINT flags)
    : TForm(nullptr), FFlags(flags) {
  TDesignScope design(this);
  SetName("MessageBox");
  SetTraced(false);
  SetCaption(caption);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);

  UINT kind = flags & MB_ICONMASK;
  bool hasIcon = kind == MB_ICONHAND || kind == MB_ICONQUESTION || kind == MB_ICONEXCLAMATION ||
                 kind == MB_ICONASTERISK;
  int textLeft = Margin;
  if (hasIcon) {
    FIcon = new TMessageBoxIcon(this, kind);
    FIcon->SetParent(this);
    FIcon->SetBounds(Margin, Margin, IconSize, IconSize);
    textLeft = Margin + IconSize + IconTextGap;
  }

  std::vector<std::string> lines = MessageLines(text, *Font(), Screen.Width() * 5 / 8);
  int textWidth = 0;
  for (const std::string& line : lines)
    textWidth = std::max(textWidth, DefaultTextWidth(*Font(), line));
  int textHeight = int(lines.size()) * DefaultTextMetric(*Font()).Height();
  // A text lower than the icon stands beside its middle.
  int textTop = Margin + (hasIcon && textHeight < IconSize ? (IconSize - textHeight) / 2 : 0);
  FText = new TMessageText(this, std::move(lines));
  FText->SetParent(this);
  // The accessible name comes from the text before wrapping, with each kind of break as a single
  // "\n", so the breaks made to fit the box are not in it.
  std::string spoken;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    spoken += text[i] == '\r' ? '\n' : text[i];
  }
  FText->SetAccessibleName(spoken);

  std::vector<int> ids = TDesktop::Buttons(flags);
  // Three buttons take 3 * 75 + 2 * 6 = 237 pixels, so the client is at least 259 wide however
  // short the text.
  int rowWidth = int(ids.size()) * ButtonWidth + (int(ids.size()) - 1) * ButtonGap;
  int clientWidth = std::max(textLeft + textWidth + Margin, rowWidth + 2 * Margin);
  int rowTop = std::max(textTop + textHeight, hasIcon ? Margin + IconSize : 0) + TextButtonGap;
  SetClientWidth(clientWidth);
  SetClientHeight(rowTop + ButtonHeight + Margin);
  // The text may run into the right margin: a display's hinted font can
  // be a few pixels wider than the platform measures it.
  FText->SetBounds(textLeft, textTop, clientWidth - textLeft, textHeight);

  int defaultId = TDesktop::DefaultButton(flags);
  bool hasCancel = std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end();
  int x = (clientWidth - rowWidth) / 2;
  for (int id : ids) {
    auto* button = new TButton(this);
    button->SetParent(this);
    button->SetBounds(x, rowTop, ButtonWidth, ButtonHeight);
    button->SetCaption(ButtonCaption(id));
    button->SetModalResult(id);
    button->SetDefault(id == defaultId);
    // A button alone also counts as cancel, so a box with just OK can be closed and then answers
    // OK.
    button->SetCancel(id == IDCANCEL || (!hasCancel && ids.size() == 1));
    if (id == defaultId)
      SetActiveControl(button);
    FButtons.push_back(button);
    x += ButtonWidth + ButtonGap;
  }

  // Only a box that can answer Cancel (or has OK alone) can be closed.
  OnCloseQuery = [this](TObject*, bool& canClose) {
    canClose =
        std::any_of(FButtons.begin(), FButtons.end(), [](TButton* b) { return b->Cancel(); });
  };
  // Answers the session's query with consent, even for a box whose OnCloseQuery refuses to close.
  SetMessageHandler(WM_QUERYENDSESSION, [](TMessage& m) { m.Result = 1; });
  // Presses the button with that id, as a user would; an answer no button carries is ignored.
  SetMessageHandler(CM_ANSWER, [this](TMessage& m) {
    for (TButton* b : FButtons)
      if (b->ModalResult() == int(m.WParam)) {
        b->Press();
        return;
      }
  });
}

void TMessageBoxForm::AnswerLater(int answer) {
  PostMessageA(Handle(), CM_ANSWER, WPARAM(answer), 0);
}

// An answer of 0 means none is posted. It has to be posted before Execute, which returns only when
// the box is done.
int RunMessageBoxForm(HWND, const std::string& text, const std::string& caption, UINT flags,
                      int answer) {
  auto* box = new TMessageBoxForm(text, caption, flags);
  // The box may be gone by the time Execute returns or throws, so it is freed only while the
  // reference still holds.
  TWeakRef<TMessageBoxForm> alive(box);
  int result;
  try {
    if (answer)
      box->AnswerLater(answer);
    result = box->Execute();
  } catch (...) {
    if (alive)
      box->Free();
    throw;
  }
  if (alive)
    box->Free();
  return result;
}

int TMessageBoxForm::Execute() {
  int result = ShowModal();
  // Closing answers with the cancel button's answer.
  if (result == mrCancel || result == mrNone)
    for (TButton* b : FButtons)
      if (b->Cancel())
        return b->ModalResult();
  // Reached by a pressed button's id, or when no button counts as cancel, as with Yes and No:
  // mrNone then becomes the default button's id, and mrCancel is passed on.
  return result == mrNone ? TDesktop::DefaultButton(FFlags) : result;
}
