// A wave driver module for winmm's tests: two input and three output
// devices. An open refuses any format but stereo; the driver's message
// DRVM_USER answers the handle's instance data, DRVM_USER + 1 posts
// WM_USER + 5 (lParam = dwParam1) to the handle's callback window, and
// DRVM_USER + 2 answers the module's own device number.
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/winmm/mmddk.h"

namespace {

const TDriverHost* Host = nullptr;
std::map<DWORD_PTR, DWORD_PTR> Callbacks;
DWORD_PTR NextInstance = 100;

DWORD Message(bool input, UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
  UINT count = input ? 2 : 3;
  switch (msg) {
  case WIDM_GETNUMDEVS:
  case WODM_GETNUMDEVS:
    return count;
  case WIDM_GETDEVCAPS:
  case WODM_GETDEVCAPS: {
    if (id >= count)
      return MMSYSERR_BADDEVICEID;
    WAVEOUTCAPSA caps{};
    caps.wMid = 7;
    caps.wPid = input ? 1 : 2;
    std::snprintf(caps.szPname, sizeof caps.szPname, "Fake %s %u", input ? "In" : "Out", id);
    std::memcpy(reinterpret_cast<void*>(p1), &caps, std::min<size_t>(p2, sizeof caps));
    return MMSYSERR_NOERROR;
  }
  case WIDM_OPEN:
  case WODM_OPEN: {
    auto* desc = reinterpret_cast<const WAVEOPENDESC*>(p1);
    if (desc->lpFormat->nChannels != 2)
      return WAVERR_BADFORMAT;
    DWORD_PTR instance = NextInstance++;
    *reinterpret_cast<DWORD_PTR*>(user) = instance;
    Callbacks[instance] = (p2 & CALLBACK_WINDOW) ? desc->dwCallback : 0;
    return MMSYSERR_NOERROR;
  }
  case WIDM_CLOSE:
  case WODM_CLOSE:
    Callbacks.erase(user);
    return MMSYSERR_NOERROR;
  case DRVM_USER:
    return DWORD(user);
  case DRVM_USER + 1:
    return Host->PostMessage(HWND(Callbacks[user]), WM_USER + 5, 0, LPARAM(p1)) ? 0 : 1;
  case DRVM_USER + 2:
    return id;
  default:
    return MMSYSERR_NOTSUPPORTED;
  }
}

} // namespace

extern "C" __attribute__((visibility("default"))) LRESULT DriverProc(DWORD, DWORD, UINT msg,
                                                                     LPARAM p1, LPARAM) {
  if (msg == DRV_LOAD)
    Host = reinterpret_cast<const TDriverHost*>(p1);
  return 1;
}

extern "C" __attribute__((visibility("default"))) DWORD
widMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
  return Message(true, id, msg, user, p1, p2);
}

extern "C" __attribute__((visibility("default"))) DWORD
wodMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
  return Message(false, id, msg, user, p1, p2);
}
