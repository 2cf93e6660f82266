/*
 * Pins the exact German wording, caption and flags composed for chosen codes, then the fallback
 * for codes without a text and the codes that stay silent. It also checks how a device name is cut
 * and inserted. These tests call ComposeDriverStatus directly, and the last one follows
 * ShowDriverStatus and ShowStatusBox through to a recording desktop, which it installs itself and
 * takes away again at its end.
 */
#include "manager/driver/drvstatus.h"

#include <gtest/gtest.h>

#include "platform/display/desktop.h"
#include "platform/win/wintypes.h"

namespace {

const std::string NoAudio = "Keine Audiofunktionen auf diesem Gerät verfügbar.";

// One row of the table; WithDevice chooses between the test's one sample device and a null
// pointer.
struct TCase {
  int32_t Card;
  bool WithDevice;
  int32_t Code;
  std::string Caption;
  uint32_t Flags;
  std::string Text;
};

TEST(DriverStatusTest, ComposesEveryKindOfText) {
  // The -60 rows differ only in the device: with null the quoted name is left out and the spaces
  // on both sides of it stay. The -52 row shows its text with the directives unfilled when there
  // is no device.
  const TCase cases[] = {
      {2, false, -25, "Tarvo 4 Midi Initialisierungsfehler", MB_ICONHAND,
       "Die Hardware der Tarvo 4 Midi Karte #2 konnte nicht initialisiert werden. \r\nIRQ konnte "
       "nicht belegt werden.\r\n" +
           NoAudio},
      {0, false, -3, "Tarvo 4 Midi Fehler", MB_ICONHAND,
       "Die Hardware der Tarvo 4 Midi Karte #0 konnte nicht initialisiert werden. \r\nDie passende "
       ".RBT Datei konnte nicht im Systemverzeichnis von Windows gefunden werden.\r\n" +
           NoAudio},
      {1, false, -17, "Tarvo 4 Midi Initialisierungsfehler", MB_ICONHAND,
       "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nDas Modul tarvox.VXD "
       "wurde nicht geladen.\r\n" +
           NoAudio},
      {0, false, -60, "Tarvo 4 Midi Fehler", MB_ICONHAND,
       "Das Gerät  konnte nicht geöffnet werden. \r\nAdat-Monitoring ist aktiv.\r\n" + NoAudio},
      {0, true, -60, "Tarvo 4 Midi Fehler", MB_ICONHAND,
       "Das Gerät \"Tarvo4-M Record 1-2\" konnte nicht geöffnet werden. \r\nAdat-Monitoring ist "
       "aktiv.\r\n" +
           NoAudio},
      {0, false, -52, "Tarvo 4 Midi Warnung", MB_ICONASTERISK,
       "Die für das Gerät \"%s\" geforderte Samplerate von %d Hz stimmt nicht mit der des "
       "angeschlossenen und Clock Generators (%d Hz) überein."},
      {0, true, -54, "Tarvo 4 Midi Warnung", MB_ICONASTERISK,
       "Die für das Gerät \"Tarvo4-M Record 1-2\" geforderte Samplerate von 48000 Hz kann nicht "
       "bereitgestellt werden.\r\nDer externe Clock entspricht einer Samplerate von 44100 Hz."},
      {0, true, -51, "Tarvo 4 Midi Fehler", MB_ICONHAND,
       "Die analogen Aufnahme- und Wiedergabekanäle können nur mit der selben Samplerate "
       "arbeiten."},
      {3, false, -1, "Tarvo 4 Midi Fehler", MB_ICONHAND,
       "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nNicht genügend Speicher "
       "verfügbar.\r\n" +
           NoAudio},
  };
  // The two rates differ, so the -54 row would fail if the requested rate and the clock rate
  // changed places.
  const TDeviceDescription device{"Tarvo4-M Record 1-2", 48000, 44100};
  for (const TCase& c : cases) {
    StatusBoxRequest request;
    ASSERT_TRUE(ComposeDriverStatus(c.Card, c.WithDevice ? &device : nullptr, c.Code, request))
        << c.Code;
    EXPECT_EQ(request.Text, c.Text) << c.Code;
    EXPECT_EQ(request.Caption, c.Caption) << c.Code;
    EXPECT_EQ(request.Flags, c.Flags) << c.Code;
  }
}

TEST(DriverStatusTest, UnknownCodesGetTheFallbackAndSomeCodesShowNothing) {
  // INT32_MIN has no positive counterpart in 32 bits, so this value also covers a lookup that
  // would negate the code.
  for (int32_t code : {2, -9, -16, -32, -40, -48, -62, INT32_MIN}) {
    StatusBoxRequest request;
    ASSERT_TRUE(ComposeDriverStatus(1, nullptr, code, request)) << code;
    EXPECT_EQ(request.Text, "Undefined ErrId") << code;
    EXPECT_EQ(request.Caption, "Internal Error") << code;
  }
  for (int32_t code : {1, 0, -50}) {
    StatusBoxRequest request;
    EXPECT_FALSE(ComposeDriverStatus(1, nullptr, code, request)) << code;
    EXPECT_FALSE(ShowDriverStatus(1, nullptr, code)) << code;
  }
}

TEST(DriverStatusTest, DeviceNamesAreCutAndNeverReadAsFormats) {
  // 70 characters, with a format directive that must stay text.
  TDeviceDescription device{std::string(60, 'x') + "%d%s%n-rest", 44100, 48000};
  StatusBoxRequest request;
  ASSERT_TRUE(ComposeDriverStatus(0, &device, -53, request));
  // The cut at 63 keeps the 60 letters and three more characters, "%d%", so it falls in the middle
  // of the "%s" directive.
  std::string shown = std::string(60, 'x') + "%d%";
  EXPECT_EQ(request.Text.substr(0, request.Text.find("geforderte")),
            "Die für das Gerät \"" + shown + "\" ");
  // The requested rate still stands in its own place, so the "%d" inside the name has taken no
  // argument.
  EXPECT_NE(request.Text.find("von 44100 Hz"), std::string::npos);

  // The name is 64 bytes long, and a plain cut at 63 would leave half of the "ä"; the whole letter
  // goes, and 62 bytes remain.
  TDeviceDescription umlauts{std::string(62, 'a') + "ä", 0, 0}; // "ä" is two bytes
  ASSERT_TRUE(ComposeDriverStatus(0, &umlauts, -49, request));
  EXPECT_NE(request.Text.find("\"" + std::string(62, 'a') + "\""), std::string::npos);
}

TEST(DriverStatusTest, ShowsOneBoxWithoutOwner) {
  struct TCapture : TDesktop {
    std::vector<std::string> Boxes;
    int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT flags) override {
      Boxes.push_back(std::to_string(owner) + "|" + caption + "|" + std::to_string(flags) + "|" +
                      text);
      return IDOK;
    }
  };
  auto desktop = std::make_unique<TCapture>();
  // The raw pointer has to be taken before the move empties the unique_ptr, and it is read only
  // while this desktop is installed.
  TCapture* capture = desktop.get();
  SetDesktop(std::move(desktop));
  EXPECT_TRUE(ShowDriverStatus(0, nullptr, -62));
  EXPECT_EQ(ShowStatusBox({"t", "c", 64}), -1);
  // The leading 0 is the missing owner; 16 is MB_ICONHAND, and the 64 given to ShowStatusBox
  // arrives unchanged.
  EXPECT_EQ(capture->Boxes,
            (std::vector<std::string>{"0|Internal Error|16|Undefined ErrId", "0|c|64|t"}));
  SetDesktop(nullptr);
}

} // namespace
