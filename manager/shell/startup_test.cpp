/*
 * Checks which message boxes a block of driver states leads to, and the exact contents of the
 * notification icon's data. A desktop that records boxes instead of showing them stands in during
 * the states tests, so each case compares a list of short strings with the expected one.
 */
#include "manager/shell/startup.h"

#include <cstring>
#include <gtest/gtest.h>

#include "platform/display/desktop.h"
#include "platform/user/winuser.h"
#include "platform/vcl/forms.h"

namespace {

struct TCapture : TDesktop {
  std::vector<std::string>* Boxes;
  explicit TCapture(std::vector<std::string>* boxes) : Boxes(boxes) {}
  // Answers at once with IDOK, so a check that shows several boxes runs through without a user.
  int MessageBox(HWND, const std::string& text, const std::string& caption, UINT) override {
    // The caption's last word and the text's first line say enough.
    Boxes->push_back(caption.substr(caption.rfind(' ') + 1) + "|" +
                     text.substr(0, text.find('\r')));
    return IDOK;
  }
};

class StatesTest : public ::testing::Test {
protected:
  void SetUp() override { SetDesktop(std::make_unique<TCapture>(&Boxes)); }
  // The desktop holds a pointer to Boxes, so it is taken away before the fixture's members are
  // destroyed.
  void TearDown() override { SetDesktop(nullptr); }
  std::vector<std::string> Boxes;
};

std::string CardLine(int card) {
  return "Die Hardware der Tarvo 4 Midi Karte #" + std::to_string(card) +
         " konnte nicht initialisiert werden. ";
}

TEST_F(StatesTest, MessagesForEachStatesBlock) {
  const std::string driverLine = "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. ";
  // The walk over the cards stops at the first 0: in {1, 1, 0, -25, 0} the -25 is not reached and
  // no box appears. With {-3, -3, 0, 0, 0} the driver's word repeats card 1's and gives one box,
  // not two.
  const struct {
    TStatesBlock States;
    std::vector<std::string> Boxes;
  } cases[] = {
      {{1, 1, -25, 0, 0}, {"Initialisierungsfehler|" + CardLine(2)}},
      {{-17, -25, -3, 0, 0}, {}},
      {{-27, -3, -25, 0, 0}, {"Initialisierungsfehler|" + driverLine}},
      {{-3, -3, 0, 0, 0}, {"Fehler|" + CardLine(1)}},
      {{-3, 1, 0, 0, 0}, {"Fehler|" + CardLine(0)}},
      {{1, 1, 0, -25, 0}, {}},
      {{0, 0, 0, 0, 0}, {}},
      {{1, -25, -25, -25, -25},
       {"Initialisierungsfehler|" + CardLine(1), "Initialisierungsfehler|" + CardLine(2),
        "Initialisierungsfehler|" + CardLine(3), "Initialisierungsfehler|" + CardLine(4)}},
  };
  for (const auto& c : cases) {
    Boxes.clear();
    CheckDriverStates(c.States);
    EXPECT_EQ(Boxes, c.Boxes) << c.States[0] << " " << c.States[1] << " " << c.States[2];
  }
}

TEST(TrayIconTest, DataHasTheWindows95Layout) {
  NOTIFYICONDATAA data = TrayIconData(HWND(0x1234), HICON(0x77));
  EXPECT_EQ(data.cbSize, 88u);
  EXPECT_EQ(data.hWnd, HWND(0x1234));
  EXPECT_EQ(data.uID, 0u);
  // NIF_MESSAGE, NIF_ICON and NIF_TIP together: 1 + 2 + 4.
  EXPECT_EQ(data.uFlags, 7u);
  EXPECT_EQ(data.uCallbackMessage, 1126u);
  EXPECT_EQ(data.hIcon, HICON(0x77));
  const char tip[] = "Einstellungen für Tarvo 4 Midi";
  // The size of the array includes the closing zero, so the text's end is compared too.
  EXPECT_EQ(std::memcmp(data.szTip, tip, sizeof tip), 0);
  for (size_t i = sizeof tip; i < sizeof data.szTip; ++i)
    EXPECT_EQ(data.szTip[i], 0) << i;
}

} // namespace
