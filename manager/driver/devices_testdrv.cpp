// A wave driver for the discovery tests. Its devices come from the file
// TESTWAVE_DEVICES names, one a line: "in|out <wMid> <wPid> <name>".
// CTL_OUT_GET_DEVNODE writes 1000 + the device number; an output device
// whose name begins with "!" refuses to open. Message 0x5000 answers the
// handle's device number.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/wow32.h"
#include "platform/winmm/mmddk.h"

namespace {

struct TDevice {
  WORD Mid, Pid;
  std::string Name;
};

// Reads the file anew on each call, so a rewritten list takes effect with the next message. A
// device's number is its position among the lines of its own direction. Without the variable the
// stream does not open and the list is empty.
std::vector<TDevice> Devices(bool input) {
  std::vector<TDevice> found;
  const char* path = std::getenv("TESTWAVE_DEVICES");
  std::ifstream file(path ? path : "");
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string kind, name;
    TDevice d{};
    in >> kind >> d.Mid >> d.Pid;
    std::getline(in >> std::ws, d.Name);
    if ((kind == "in") == input)
      found.push_back(d);
  }
  return found;
}

DWORD Message(bool input, UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
  std::vector<TDevice> devices = Devices(input);
  switch (msg) {
  case WIDM_GETNUMDEVS:
  case WODM_GETNUMDEVS:
    return DWORD(devices.size());
  case WIDM_GETDEVCAPS:
  case WODM_GETDEVCAPS: {
    // The output structure serves inputs too: both begin with the same fields, and the copy stops
    // at the p2 bytes the caller has room for. The zeroed structure keeps a name cut at 31
    // characters terminated.
    WAVEOUTCAPSA caps{};
    caps.wMid = devices.at(id).Mid;
    caps.wPid = devices.at(id).Pid;
    std::strncpy(caps.szPname, devices.at(id).Name.c_str(), sizeof caps.szPname - 1);
    std::memcpy(reinterpret_cast<void*>(p1), &caps, std::min<size_t>(p2, sizeof caps));
    return MMSYSERR_NOERROR;
  }
  // The device number goes into the slot that user points at; later messages bring it back as user
  // itself, which is how 0x4011 and 0x5000 know their device.
  case WIDM_OPEN:
  case WODM_OPEN:
    if (devices.at(id).Name.front() == '!')
      return MMSYSERR_ALLOCATED;
    *reinterpret_cast<DWORD_PTR*>(user) = id;
    return MMSYSERR_NOERROR;
  case WIDM_CLOSE:
  case WODM_CLOSE:
    return MMSYSERR_NOERROR;
  // p1 is a 16-bit address and must be translated before the write. Device 3 answers 1003.
  case 0x4011: // CTL_OUT_GET_DEVNODE
    if (auto* node = static_cast<int32_t*>(WOWGetVDMPointer(DWORD(p1), 4, TRUE))) {
      *node = int32_t(1000 + user);
      return MMSYSERR_NOERROR;
    }
    return MMSYSERR_INVALPARAM;
  // The return value is the answer here, not an error code.
  case 0x5000:
    return DWORD(user);
  default:
    return MMSYSERR_NOTSUPPORTED;
  }
}

} // namespace

// Nonzero means success to the driver messages that load, enable and open a driver, so one
// constant answer is enough.
extern "C" __attribute__((visibility("default"))) LRESULT DriverProc(DWORD, DWORD, UINT, LPARAM,
                                                                     LPARAM) {
  return 1;
}
extern "C" __attribute__((visibility("default"))) DWORD widMessage(UINT id, UINT msg, DWORD_PTR u,
                                                                   DWORD_PTR p1, DWORD_PTR p2) {
  return Message(true, id, msg, u, p1, p2);
}
extern "C" __attribute__((visibility("default"))) DWORD wodMessage(UINT id, UINT msg, DWORD_PTR u,
                                                                   DWORD_PTR p1, DWORD_PTR p2) {
  return Message(false, id, msg, u, p1, p2);
}
