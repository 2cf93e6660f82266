/*
 * Turns a driver status code into a German message box. ShowDriverStatus passes the code to
 * ComposeDriverStatus, which drops the codes that need no message, looks the others up in
 * StatusTable and fills a StatusBoxRequest with text, caption and icon. The row's kind decides how
 * its text is completed with the card number or the device's name and rates. ShowStatusBox then
 * displays the request. The tables are constant and nothing is kept between calls.
 */
#include "manager/driver/drvstatus.h"

#include <new>

#include "platform/user/winuser.h"

namespace {

// The kind selects the frame ComposeText puts around a row's text: kPlain leaves it as it is,
// kCard puts a sentence with the card number before it, kDevice encloses it between a sentence
// with the device name and a closing sentence, and kFormatted fills its placeholders.
enum TKind { kPlain, kCard, kDevice, kFormatted };

// The icon is chosen by comparing a row's caption pointer with Warnung, so rows must use these
// constants and not repeat the literals.
const char* const Fehler = "Tarvo 4 Midi Fehler";
const char* const Initialisierungsfehler = "Tarvo 4 Midi Initialisierungsfehler";
const char* const Warnung = "Tarvo 4 Midi Warnung";

struct TStatusRow {
  int32_t Code;
  TKind Kind;
  const char* Caption;
  const char* Text;
};

// A kDevice text must leave out the closing sentence about missing audio functions, because
// ComposeText appends it; kPlain and kCard texts have to bring it themselves. Placeholders are
// replaced in kFormatted rows alone, in the order name, requested rate, clock rate.
const TStatusRow StatusTable[] = {
    {-1, kPlain, Fehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nNicht genügend Speicher "
     "verfügbar.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-2, kCard, Fehler, "Fehler beim Lesen der Datei RBT Datei."},
    {-3, kCard, Fehler,
     "Die passende .RBT Datei konnte nicht im Systemverzeichnis von Windows gefunden "
     "werden.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-4, kCard, Fehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nFehlende Timerresourcen im "
     "Windows System.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-5, kDevice, Fehler,
     "Das Aktivieren dieses Gerätes macht eine Reinitialisierung der Hardware "
     "notwendig.\r\nDies ist derzeit nicht möglich, da andere Geräte der Karte arbeiten."},
    {-6, kPlain, Fehler,
     "Die Einstellungen des Tarvo 4 Midi Treibers können derzeit nicht geändert "
     "werden.\r\nBeenden Sie erst alle Anwendungen, welche die Tarvo 4 Midi verwenden."},
    {-7, kPlain, Fehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nFehler beim Lesen der "
     "Systemregistrierung.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-8, kPlain, Fehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nSorry, interner "
     "Zeigerfehler.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-17, kPlain, Initialisierungsfehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nDas Modul tarvox.VXD wurde "
     "nicht geladen.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-18, kPlain, Initialisierungsfehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nKernel Driver Device konnte "
     "nicht geöffnet werden.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-19, kPlain, Initialisierungsfehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nKernel Audio Devices "
     "konnten nicht geöffnet werden.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-20, kPlain, Initialisierungsfehler,
     "Fehler beim Erzeugen eines Kernel Ereignisobjects.\r\nKeine Audiofunktionen auf diesem "
     "Gerät verfügbar."},
    {-21, kCard, Initialisierungsfehler,
     "Die Playcounter der Tarvo 4 Midi ließen sich nicht zurücksetzen. \r\nKeine "
     "Audiofunktionen auf diesem Gerät verfügbar."},
    {-22, kCard, Initialisierungsfehler,
     "Die Playcounter der Tarvo 4 Midi laufen nicht. \r\nKeine Audiofunktionen auf diesem Gerät "
     "verfügbar."},
    {-23, kCard, Initialisierungsfehler,
     "Die Recordcounter der Tarvo 4 Midi ließen sich nicht zurücksetzen. \r\nKeine "
     "Audiofunktionen auf diesem Gerät verfügbar."},
    {-24, kCard, Initialisierungsfehler,
     "Die Recordcounter der Tarvo 4 Midi laufen nicht. \r\nKeine Audiofunktionen auf diesem "
     "Gerät verfügbar."},
    {-25, kCard, Initialisierungsfehler,
     "IRQ konnte nicht belegt werden.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-26, kCard, Initialisierungsfehler,
     "Der Interrupt Request der Hardware bleibt unerkannt.\r\nKeine Audiofunktionen auf diesem "
     "Gerät verfügbar."},
    {-27, kPlain, Initialisierungsfehler,
     "Der Tarvo 4 Midi Treiber konnte nicht initialisiert werden. \r\nFalsche Version des Moduls "
     "tarvox.VXD\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-28, kCard, Initialisierungsfehler,
     "DirectSound Modul konnte nicht initialisiert werden.\r\nKeine Audiofunktionen auf diesem "
     "Gerät verfügbar."},
    {-29, kCard, Initialisierungsfehler,
     "Midi Modul konnte nicht initialisiert werden.\r\nKeine Audiofunktionen auf diesem Gerät "
     "verfügbar."},
    {-30, kCard, Initialisierungsfehler,
     "Fpga konnte nicht initialisiert werden.\r\nKeine Audiofunktionen auf diesem Gerät "
     "verfügbar."},
    {-31, kCard, Initialisierungsfehler,
     "Kartenspeicher fehlerhaft.\r\nKeine Audiofunktionen auf diesem Gerät verfügbar."},
    {-49, kDevice, Fehler, "Fehler bei I/O Operation mit Kernel."},
    {-51, kFormatted, Fehler,
     "Die analogen Aufnahme- und Wiedergabekanäle können nur mit der selben Samplerate "
     "arbeiten."},
    {-52, kFormatted, Warnung,
     "Die für das Gerät \"%s\" geforderte Samplerate von %d Hz stimmt nicht mit der des "
     "angeschlossenen und Clock Generators (%d Hz) überein."},
    {-53, kFormatted, Warnung,
     "Die für das Gerät \"%s\" geforderte Samplerate von %d Hz kann nicht bereitgestellt "
     "werden.\r\nDie Tarvo 4 Midi Hardware konnte sich nicht auf den externen Clock einstellen "
     "(No Lock)."},
    {-54, kFormatted, Warnung,
     "Die für das Gerät \"%s\" geforderte Samplerate von %d Hz kann nicht bereitgestellt "
     "werden.\r\nDer externe Clock entspricht einer Samplerate von %d Hz."},
    {-55, kDevice, Fehler,
     "Sorry, Interner Fehler: Diese Fehlermeldung (NoRwP) dürfte nie erscheinen."},
    {-56, kDevice, Fehler, "Fehler beim Erzeugen eines Threads."},
    {-57, kDevice, Initialisierungsfehler, "Fehler beim Erzeugen eines Kernel Ereignisobjects."},
    {-58, kDevice, Initialisierungsfehler, "Fehler beim Öffnen eines Kernel Ereignisobjekts."},
    {-59, kDevice, Initialisierungsfehler, "Fehler beim Warten auf Ereignisobjekt."},
    {-60, kDevice, Fehler, "Adat-Monitoring ist aktiv."},
    {-61, kFormatted, Fehler,
     "Sorry, Interner Fehler: Diese Fehlermeldung (NoRwP) dürfte nie erscheinen."},
};

// Returned for a code without a row, such as -9. Its own Code is not compared with anything.
const TStatusRow Fallback = {0, kPlain, "Internal Error", "Undefined ErrId"};

// The first match wins, so a second row with the same code would have no effect. The reference
// points to a constant with static lifetime and stays valid after the call.
const TStatusRow& FindRow(int32_t code) {
  for (const TStatusRow& row : StatusTable)
    if (row.Code == code)
      return row;
  return Fallback;
}

// The device's name as shown: at most 63 bytes, not cut inside a character.
std::string ShownName(const std::string& name) {
  if (name.size() <= 63)
    return name;
  // name[n] is the first byte to be dropped. If it is a UTF-8 continuation byte (binary 10xxxxxx),
  // the cut would split a character, so n moves back to that character's lead byte. With a
  // two-byte character at bytes 62 and 63, n goes from 63 to 62 and the whole character is left
  // out.
  size_t n = 63;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
    --n;
  return name.substr(0, n);
}

// Fills %s with the name and the first and second %d with the rates; the
// name is inserted as it stands, never read as a format.
std::string FillPlaceholders(const std::string& format, const TDeviceDescription& device) {
  std::string out;
  int numbers = 0;
  // The loop walks the format and not the output, so a "%d" inside a device name is not replaced.
  // A percent sign at the very end, or before another letter, is copied unchanged.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char c = format[i + 1];
      if (c == 's') {
        out += ShownName(device.Name);
        ++i;
        continue;
      }
      // The count tells the two rates apart: for code -54 with a requested rate of 48000 and a
      // clock rate of 44100, the first %d becomes 48000 and the second 44100. Code -53 has a
      // single %d and shows just the requested rate. A third %d would stay in the text.
      if (c == 'd' && numbers < 2) {
        out += std::to_string(numbers++ == 0 ? device.RequestedRate : device.ClockRate);
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::string ComposeText(const TStatusRow& row, int32_t card, const TDeviceDescription* device) {
  switch (row.Kind) {
  case kCard:
    return "Die Hardware der Tarvo 4 Midi Karte #" + std::to_string(card) +
           " konnte nicht initialisiert werden. \r\n" + row.Text;
  case kDevice: {
    // Without a device the quotation marks are left out together with the name.
    std::string name = device ? "\"" + ShownName(device->Name) + "\"" : "";
    return "Das Gerät " + name + " konnte nicht geöffnet werden. \r\n" + row.Text +
           "\r\nKeine Audiofunktionen auf diesem Gerät verfügbar.";
  }
  case kFormatted:
    // With no device the row's text is returned with its placeholders unfilled. For codes -51 and
    // -61, which contain none, the result is the same either way.
    return device ? FillPlaceholders(row.Text, *device) : row.Text;
  default:
    return row.Text;
  }
}

} // namespace

// False means there is nothing to show, and request is then left untouched. On true its text,
// caption and flags have been replaced. device may be null; card matters for kCard rows alone.
bool ComposeDriverStatus(int32_t card, const TDeviceDescription* device, int32_t code,
                         StatusBoxRequest& request) {
  // These three codes have no row, so without this test they would bring up the fallback's
  // "Internal Error" box.
  if (code == 1 || code == 0 || code == -50)
    return false;
  const TStatusRow& row = FindRow(code);
  request.Text = ComposeText(row, card, device);
  request.Caption = row.Caption;
  // This compares pointers, not characters; it works because the warning rows take their caption
  // from the Warnung constant itself. Codes -52 to -54 get the information icon, the other rows
  // and the fallback the error icon.
  request.Flags = row.Caption == Warnung ? MB_ICONASTERISK : MB_ICONHAND;
  return true;
}

// True means a box was put up. False covers both a code that needs no message and a lack of memory
// while the strings were built, so the caller cannot tell these apart. Exceptions other than
// bad_alloc pass through.
bool ShowDriverStatus(int32_t card, const TDeviceDescription* device, int32_t code) {
  try {
    StatusBoxRequest request;
    if (!ComposeDriverStatus(card, device, code, request))
      return false;
    ShowStatusBox(request);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// MessageBoxA returns when the user has closed the box, so the caller is held up until then. The
// box has no owner window, and the result is -1 whatever MessageBoxA returned.
int32_t ShowStatusBox(const StatusBoxRequest& request) {
  MessageBoxA(HWND(0), request.Text.c_str(), request.Caption.c_str(), request.Flags);
  return -1;
}
