#include "platform/display/qt/qtwindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QToolTip>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "platform/display/qt/qtcanvas.h"
#include "platform/display/qt/qtdesktop.h"
#include "platform/display/qt/render.h"
#include "platform/user/msgloop.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/design.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/popups.h"
#include "platform/vcl/stdctrls.h"

namespace {

// A control that counts its paintings and keeps the mouse it got.
struct TProbe : TControl {
  using TControl::TControl;
  int Paints = 0;
  std::vector<TPoint> Moves;
  void Paint(TCanvas& canvas) override {
    ++Paints;
    canvas.Brush()->SetColor(clTeal);
    canvas.FillRect(ClientRect());
  }
  void MouseMove(TShiftState Shift, int X, int Y) override {
    Moves.push_back({X, Y});
    TControl::MouseMove(Shift, X, Y);
  }
};

// Counts the events of some types that reach a widget.
struct TEventCounter : QObject {
  TEventCounter(QObject* watched, std::vector<QEvent::Type> types) : Types(std::move(types)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    Count += std::count(Types.begin(), Types.end(), event->type()) > 0;
    return false;
  }
  std::vector<QEvent::Type> Types;
  int Count = 0;
};

class QtWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string error;
    ASSERT_TRUE(OpenQtApplication(error)) << error;
    MessageLoop::Initialize();
    SetDesktop(std::make_unique<TQtDesktop>());
    Form = new TForm(nullptr);
    Form->SetCaption("Muster");
    Form->SetBounds(40, 30, 260, 160);
    First = Place<TCheckBox>(Form, Form, "", 8, 8, 100, 17);
    First->SetCaption("&Eingang");
    Second = Place<TCheckBox>(Form, Form, "", 8, 30, 100, 17);
    Second->SetCaption("&Ausgang");
    Second->SetChecked(true);
    Mute = Place<TSpeedButton>(Form, Form, "", 8, 56, 20, 16);
    Mute->SetGroupIndex(1);
    Mute->SetDown(true);
    Mute->SetCursor(crHandPoint);
    Mute->SetHint("Stumm|Schaltet den Kanal stumm");
    Ok = Place<TButton>(Form, Form, "", 120, 100, 75, 25);
    Ok->SetCaption("OK");
    Ok->SetDefault(true);
    Cancel = Place<TButton>(Form, Form, "", 120, 70, 75, 25);
    Cancel->SetCaption("Abbrechen");
    Cancel->SetCancel(true);
    ProbeA = Place<TProbe>(Form, Form, "", 200, 8, 20, 20);
    ProbeB = Place<TProbe>(Form, Form, "", 200, 40, 20, 20);
    Ok->OnClick = [this](TObject*) { Clicks.push_back("ok"); };
    Cancel->OnClick = [this](TObject*) { Clicks.push_back("cancel"); };
    Form->Show();
    Widget = dynamic_cast<TQtNativeWindow*>(Form->NativeWindow())->Widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget));
  }
  void TearDown() override {
    Form->Free();
    MessageLoop::ProcessPending();
    SetDesktop(nullptr);
  }
  // The middle of a control, in the native window's coordinates.
  QPoint Middle(TControl* c) {
    TPoint o = c->OriginIn(Form);
    return {o.X + c->Width() / 2, o.Y + c->Height() / 2};
  }
  // Lets the posted input reach the form.
  void Deliver() { MessageLoop::ProcessPending(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Widget, key, modifiers);
    Deliver();
  }

  TForm* Form;
  TCheckBox* First;
  TCheckBox* Second;
  TSpeedButton* Mute;
  TButton* Ok;
  TButton* Cancel;
  TProbe* ProbeA;
  TProbe* ProbeB;
  TWindowWidget* Widget = nullptr;
  std::vector<std::string> Clicks;
};

// The native window shows the form's client area at the form's place,
// painted pixel for pixel as the offscreen rendering paints it.
TEST_F(QtWindowTest, ShowsTheClientAreaAsTheOffscreenRenderingDoes) {
  ASSERT_TRUE(Widget->isVisible());
  EXPECT_EQ(Widget->windowTitle(), "Muster");
  EXPECT_EQ(Widget->pos(), QPoint(40, 30));
  EXPECT_EQ(Widget->size(), QSize(Form->ClientWidth(), Form->ClientHeight()));
  QImage shown = Widget->grab().toImage();
  TRenderedImage rendered = RenderForm(*Form);
  TRect cb = Form->ClientBounds();
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != rendered.Pixel(cb.Left + x, cb.Top + y))
        ++differing;
  EXPECT_EQ(differing, 0);
}

// After the first painting only what was marked is painted again.
TEST_F(QtWindowTest, RepaintsOnlyWhatWasInvalidated) {
  Widget->repaint();
  ProbeA->Paints = ProbeB->Paints = 0;
  ProbeA->Invalidate();
  Widget->repaint();
  EXPECT_EQ(ProbeA->Paints, 1);
  EXPECT_EQ(ProbeB->Paints, 0);
  EXPECT_TRUE(Form->UpdateRegion().empty());
}

// The region Qt repaints, and sends to the display, is what the form
// marked: two controls, not the window.
TEST_F(QtWindowTest, RepaintsHandQtTheMarkedRegionOnly) {
  struct TPaintRegions : QObject {
    std::vector<QRegion> Regions;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint)
        Regions.push_back(static_cast<QPaintEvent*>(event)->region());
      return false;
    }
  } paints;
  Widget->repaint();
  ProbeA->Paints = 0;
  Widget->installEventFilter(&paints);
  ProbeA->Invalidate();
  ProbeB->Invalidate();
  MessageLoop::ProcessPending();
  Widget->removeEventFilter(&paints);
  ASSERT_EQ(paints.Regions.size(), 1u);
  EXPECT_EQ(paints.Regions[0], QRegion(200, 8, 20, 20) + QRegion(200, 40, 20, 20));
  EXPECT_EQ(ProbeA->Paints, 1);
}

// Clicks reach the control under the pointer; while the button is held
// the control that got the press keeps the mouse, outside itself too.
TEST_F(QtWindowTest, MouseReachesTheControlAndIsCapturedWhileHeld) {
  QTest::mouseClick(Widget, Qt::LeftButton, {}, Middle(First));
  Deliver();
  EXPECT_TRUE(First->Checked());
  EXPECT_EQ(Form->ActiveControl(), First);

  QTest::mousePress(Widget, Qt::LeftButton, {}, Middle(ProbeA));
  QTest::mouseMove(Widget, QPoint(5, 150));
  QTest::mouseRelease(Widget, Qt::LeftButton, {}, QPoint(5, 150));
  Deliver();
  ASSERT_FALSE(ProbeA->Moves.empty());
  EXPECT_EQ(ProbeA->Moves.back(), (TPoint{5 - 200, 150 - 8}));

  // A fast drag: the moves the display reports before the form has taken
  // one reach it as one, at the newest place.
  ProbeA->Moves.clear();
  QTest::mousePress(Widget, Qt::LeftButton, {}, Middle(ProbeA));
  Deliver();
  for (int y = 20; y <= 60; y += 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(205, y), Widget->mapToGlobal(QPointF(205, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &move);
  }
  Deliver();
  EXPECT_EQ(ProbeA->Moves, (std::vector<TPoint>{{5, 60 - 8}}));
  QTest::mouseRelease(Widget, Qt::LeftButton, {}, QPoint(205, 60));
  Deliver();

  QTest::mouseMove(Widget, Middle(Mute));
  EXPECT_EQ(Widget->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(Widget, Middle(ProbeB));
  EXPECT_EQ(Widget->cursor().shape(), Qt::ArrowCursor);
}

// Tab walks the focus, Space presses the focused control, Alt and a
// letter the control it names, Enter the default and Esc the cancel
// button.
TEST_F(QtWindowTest, KeyboardWorksTheControlsAsOnWindows) {
  Form->SetActiveControl(First);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Form->ActiveControl(), Second);
  Key(Qt::Key_Space);
  EXPECT_FALSE(Second->Checked());
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Form->ActiveControl(), First);
  Key(Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(Second->Checked());
  EXPECT_EQ(Form->ActiveControl(), Second);
  Key(Qt::Key_Return);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"ok", "cancel"}));
  // A letter beyond A to Z, with Alt.
  auto* device = Place<TCheckBox>(Form, Form, "", 120, 8, 75, 17);
  device->SetCaption("Ger&ät");
  QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_Adiaeresis, QString::fromUtf8("ä"),
                      Qt::AltModifier);
  Deliver();
  EXPECT_TRUE(device->Checked());
  EXPECT_EQ(Form->ActiveControl(), device);
}

// A right click on the form's background and Alt+Space open the system
// menu; its choice comes back as WM_SYSCOMMAND.
TEST_F(QtWindowTest, SystemMenuOpensAndItsChoiceArrives) {
  AppendMenuA(GetSystemMenu(Form->Handle(), FALSE), MF_STRING, 0x120, " Info...");
  std::vector<WPARAM> commands;
  Form->SetMessageHandler(WM_SYSCOMMAND, [&](TMessage& m) { commands.push_back(m.WParam); });

  QTest::mouseClick(Widget, Qt::RightButton, {}, QPoint(150, 20));
  Deliver();
  auto* menu = dynamic_cast<TSystemMenuPopup*>(Form->SystemMenu());
  ASSERT_NE(menu, nullptr);
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_EQ(popup, dynamic_cast<TQtNativeWindow*>(menu->NativeWindow())->Widget());
  EXPECT_EQ(popup->windowTitle(), "system menu");
  EXPECT_EQ(popup->mapToGlobal(QPoint(0, 0)), Widget->mapToGlobal(QPoint(150, 20)));
  // A click on the last item chooses it.
  int last = GetMenuItemCount(GetSystemMenu(Form->Handle(), FALSE)) - 1;
  TRect info = menu->ItemRect(last);
  QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(info.Left + 10, info.Top + 5));
  Deliver();
  Deliver();
  EXPECT_EQ(commands, std::vector<WPARAM>{0x120});
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  QTest::mouseClick(Widget, Qt::RightButton, {}, Middle(First));
  Deliver();
  EXPECT_EQ(Form->SystemMenu(), nullptr); // not on a control

  // A plain panel is background too, as the control strips are.
  auto* strip = Place<TPanel>(Form, Form, "", 8, 100, 100, 25);
  QTest::mouseClick(Widget, Qt::RightButton, {}, Middle(strip));
  Deliver();
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  // Closed by Qt, as a click outside does: the form hears it.
  QApplication::activePopupWidget()->close();
  Deliver();
  EXPECT_EQ(Form->SystemMenu(), nullptr);

  Key(Qt::Key_Space, Qt::AltModifier);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  // Esc reaches the popup, which has the keyboard, and closes it.
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  Deliver();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A drop-down list opens over the window as a popup and chooses with a
// click.
TEST_F(QtWindowTest, DropDownListOpensAsAPopup) {
  auto* list = Place<TComboBox>(Form, Form, "", 120, 8, 80, 21);
  list->SetItems({"8 bit", "16 bit"});
  list->SetItemIndex(0);
  QTest::mouseClick(Widget, Qt::LeftButton, {}, Middle(list));
  Deliver();
  ASSERT_TRUE(list->DroppedDown());
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_EQ(popup, dynamic_cast<TQtNativeWindow*>(list->List()->NativeWindow())->Widget());
  EXPECT_EQ(popup->mapToGlobal(QPoint(0, 0)), Widget->mapToGlobal(QPoint(120, 8 + 21)));
  int h = list->List()->ItemHeight();
  QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, 1 + h + h / 2));
  Deliver();
  EXPECT_FALSE(list->DroppedDown());
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The close button runs the form's close handling; the form's size
// limits and topmost band reach the native window.
TEST_F(QtWindowTest, WindowManagementGoesThroughTheForm) {
  int closes = 0;
  Form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  Widget->close();
  Deliver();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Widget->isVisible());

  Form->SetMessageHandler(WM_GETMINMAXINFO, [](TMessage& m) {
    auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
    info->ptMinTrackSize = info->ptMaxTrackSize = {207, 123};
  });
  Form->SetBounds(0, 0, 207, 123);
  Form->Show();
  QSize client(Form->ClientWidth(), Form->ClientHeight());
  EXPECT_EQ(Widget->minimumSize(), client);
  EXPECT_EQ(Widget->maximumSize(), client);

  // The topmost band is a flag of the window the display shows: the window
  // is not taken down and shown anew, which would lose it the keyboard.
  TEventCounter shownOrHidden(Widget, {QEvent::Show, QEvent::Hide});
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(Widget->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Widget->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Widget->isVisible());
  EXPECT_EQ(shownOrHidden.Count, 0);
  SetWindowPos(Form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(Widget->windowFlags() & Qt::WindowStaysOnTopHint);
  Form->SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(Widget->windowFlags() & Qt::WindowStaysOnTopHint);
  Form->SetFormStyle(fsNormal);

  // Minimising reaches the native window, and the window manager's doing
  // it reaches the form.
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(Widget->windowState() & Qt::WindowMinimized);
  Widget->setWindowState(Qt::WindowNoState);
  Deliver();
  EXPECT_EQ(Form->WindowState(), wsNormal);
  Widget->setWindowState(Qt::WindowMinimized);
  Deliver();
  EXPECT_EQ(Form->WindowState(), wsMinimized);
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(Widget->windowState() & Qt::WindowMinimized);
}

// While a form runs modally the program's other windows take no input;
// activation reaches OnActivate and OnDeactivate.
TEST_F(QtWindowTest, ModalFormBlocksTheOthersAndActivationArrives) {
  auto* dialog = new TForm(nullptr);
  dialog->SetBounds(100, 100, 200, 100);
  bool blocked = false;
  dialog->SetMessageHandler(WM_USER, [&](TMessage&) {
    QWidget* modal = QApplication::activeModalWidget();
    blocked = modal && modal != Widget && Widget->windowModality() == Qt::NonModal;
    dialog->SetModalResult(mrOk);
  });
  dialog->HandleNeeded();
  PostMessageA(dialog->Handle(), WM_USER, 0, 0);
  // A message after it that ends the loop if it did not end.
  dialog->SetMessageHandler(WM_USER + 1, [dialog](TMessage&) { dialog->SetModalResult(99); });
  PostMessageA(dialog->Handle(), WM_USER + 1, 0, 0);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  dialog->Free();

  std::vector<std::string> events;
  Form->OnActivate = [&](TObject*) { events.push_back("activate"); };
  Form->OnDeactivate = [&](TObject*) { events.push_back("deactivate"); };
  QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(Widget, &activate);
  QApplication::sendEvent(Widget, &deactivate);
  Deliver();
  EXPECT_EQ(events, (std::vector<std::string>{"activate", "deactivate"}));
}

// A window with what the designs draw, shown: bold group captions, boxes,
// radio buttons, a button, a column of LED segments outlined in one pixel,
// at odd and even places.
class ScaledWindowTest : public ::testing::TestWithParam<double> {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string error;
    ASSERT_TRUE(OpenQtApplication(error)) << error;
    MessageLoop::Initialize();
    SetDesktop(std::make_unique<TQtDesktop>());
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 260, 230);
    Form->Font()->SetName("MS Sans Serif");
    int top = 4;
    for (const char* caption : {" GigaSampler ", " Allgemein ", " &Synchronisation "}) {
      auto* group = Place<TGroupBox>(Form, Form, "", 6, top, 150, 50);
      group->Font()->SetStyle(fsBold);
      group->SetCaption(caption);
      auto* box = Place<TCheckBox>(Form, group, "", 10, 20, 130, 17);
      box->Font()->SetStyle(0);
      box->SetCaption(top == 4 ? "der &Wiedergabegeräte" : "Auto&nom");
      box->SetChecked(top == 4);
      top += 57;
    }
    auto* radio = Place<TRadioButton>(Form, Form, "", 163, 9, 80, 17);
    radio->SetCaption("&Master");
    radio->SetChecked(true);
    Place<TButton>(Form, Form, "", 164, 40, 73, 25)->SetCaption("&Abbruch");
    for (int i = 0; i < 12; ++i) {
      auto* lumi = Place<TShape>(Form, Form, "", 221, 79 + 4 * i, 15, 5);
      lumi->Brush()->SetColor(i < 4 ? clLime : 0x808080);
    }
    Form->Show();
    Widget = dynamic_cast<TQtNativeWindow*>(Form->NativeWindow())->Widget();
  }
  void TearDown() override {
    Form->Free();
    MessageLoop::ProcessPending();
    SetDesktop(nullptr);
  }
  // The window's client area as the display shows it at a scale: the
  // device's pixels.
  QImage Shown(double scale) {
    QImage image(int(std::ceil(Widget->width() * scale)), int(std::ceil(Widget->height() * scale)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    Widget->render(&image);
    return image;
  }
  TForm* Form;
  TWindowWidget* Widget = nullptr;
};

// Where a window pixel starts among the device pixels, and its middle.
int Device(int x, double scale) {
  return int(std::floor(x * scale + 0.5));
}
int Middle(int x, double scale) {
  return (Device(x, scale) + Device(x + 1, scale)) / 2;
}

// A text's ink: the first and last column of a box that hold its colour,
// and the widest gap between them.
struct TInk {
  int First = -1, Last = -1, Gap = 0;
};
TInk Ink(const QImage& image, const TRect& box, QRgb colour) {
  TInk ink;
  int run = 0;
  for (int x = std::max(0, box.Left); x < std::min(box.Right, image.width()); ++x) {
    bool found = false;
    for (int y = std::max(0, box.Top); y < std::min(box.Bottom, image.height()) && !found; ++y)
      found = (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    if (!found) {
      ++run;
      continue;
    }
    if (ink.First < 0)
      ink.First = x;
    else
      ink.Gap = std::max(ink.Gap, run);
    ink.Last = x;
    run = 0;
  }
  return ink;
}

// At a scale of 1.25, 1.5 or 2 the window shows as the scale-1 window
// grown: in the middle of its device pixels each window pixel outside the
// texts has its colour, one-pixel lines and fills alike; each text spans
// its grown place, its letters as close together as at scale 1.
TEST_P(ScaledWindowTest, LinesFillsAndTextsKeepTheirProportions) {
  double scale = GetParam();
  QImage one = Shown(1), grown = Shown(scale);
  TBitmapCanvas listing(Form->Width(), Form->Height());
  Form->PaintWindow(listing);
  TRect client = Form->ClientBounds();
  std::vector<std::pair<TRect, QRgb>> texts;
  for (const auto& t : listing.Texts()) {
    if (t.Text.find_first_not_of(' ') == std::string::npos)
      continue;
    TFont font;
    font.SetHeight(t.FontHeight);
    font.SetStyle(t.FontStyle);
    TRect box = Bounds(t.X, t.Y, DefaultTextWidth(font, t.Text), DefaultTextMetric(font).Height());
    box = box.Inflate(4, 2).Intersect(t.Clip).Offset(-client.Left, -client.Top);
    texts.push_back({box, QRgb(ColorToRGB(t.Color))});
  }
  auto inText = [&](int x, int y) {
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) {
      return t.first.Contains({x, y});
    });
  };
  int wrong = 0;
  for (int y = 0; y < one.height(); ++y)
    for (int x = 0; x < one.width(); ++x)
      wrong += !inText(x, y) && grown.pixel(Middle(x, scale), Middle(y, scale)) != one.pixel(x, y);
  EXPECT_EQ(wrong, 0) << "window pixels shown in another colour at " << scale;

  for (const auto& [box, colour] : texts) {
    TInk small = Ink(one, box, colour);
    TRect big{Device(box.Left, scale), Device(box.Top, scale), Device(box.Right, scale),
              Device(box.Bottom, scale)};
    TInk large = Ink(grown, big, colour);
    ASSERT_GE(small.First, 0);
    ASSERT_GE(large.First, 0);
    int width = small.Last - small.First + 1, grownWidth = large.Last - large.First + 1;
    // Small bold letters are hinted a little wide: grown, a text may be
    // somewhat narrower, never wider.
    EXPECT_LE(grownWidth, width * scale + 2 + scale) << box.Left << ", " << box.Top;
    EXPECT_GE(grownWidth, width * scale * 0.85) << box.Left << ", " << box.Top;
    EXPECT_NEAR(large.First, small.First * scale, 1 + scale) << box.Left << ", " << box.Top;
    EXPECT_LE(large.Gap, std::ceil(small.Gap * scale) + 1) << box.Left << ", " << box.Top;
  }
}

// Hinted at a grown size, letters may come out wider than their text's
// place grown; the text keeps to its place all the same: a right-aligned
// label just as wide as its text ("Niedrig" beside the settings' latency
// bar) shows its last letter whole, as the same text does where nothing
// cuts it.
TEST_P(ScaledWindowTest, ATextKeepsToItsPlace) {
  double scale = GetParam();
  QImage measure(1, 1, QImage::Format_RGB32);
  QPainter painter(&measure);
  TQtCanvas canvas(painter, {0, 0, 1, 1});
  auto* edge = Place<TLabel>(Form, Form, "", 165, 140, 42, 13);
  auto* open = Place<TLabel>(Form, Form, "", 165, 160, 80, 13);
  edge->SetAutoSize(false);
  edge->SetAlignment(taRightJustify);
  open->SetAutoSize(false);
  canvas.Font()->Assign(*edge->Font());
  auto device = [&](const TControl* c) {
    return TRect{Device(c->Left(), scale), Device(c->Top(), scale),
                 Device(c->Left() + c->Width(), scale), Device(c->Top() + c->Height(), scale)};
  };
  for (const char* text : {"Niedrig", "Hoch", "Fein", "Grob", "Stereo", "Modus:"}) {
    int width = canvas.TextWidth(text);
    ASSERT_LE(width, 42) << text;
    edge->SetBounds(165, 140, width, 13);
    edge->SetCaption(text);
    open->SetBounds(165, 160, 80, 13);
    open->SetCaption(text);
    QImage grown = Shown(scale);
    TInk cut = Ink(grown, device(edge), ColorToRGB(clWindowText));
    TInk whole = Ink(grown, device(open), ColorToRGB(clWindowText));
    ASSERT_GE(whole.First, 0) << text;
    EXPECT_EQ(cut.First, whole.First) << text << " at " << scale;
    EXPECT_EQ(cut.Last, whole.Last) << text << " at " << scale;
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledWindowTest, ::testing::Values(1.25, 1.5, 2.0));

// Hints show as tool tips where the control or a parent shows hints.
TEST_F(QtWindowTest, HintsShowAsToolTips) {
  QPoint at = Middle(Mute);
  QHelpEvent help(QEvent::ToolTip, at, Widget->mapToGlobal(at));
  QApplication::sendEvent(Widget, &help);
  EXPECT_FALSE(QToolTip::isVisible());
  Form->SetShowHint(true);
  QApplication::sendEvent(Widget, &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Stumm");
  QToolTip::hideText();
}

} // namespace
