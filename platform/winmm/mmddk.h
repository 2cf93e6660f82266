// What winmm asks of an installable wave driver. The drivers are the modules
// named in the [drivers] section of system.ini (keys "wave", "wave1" to
// "wave9"), found in the system directory. A driver module exports:
//
//   LRESULT DriverProc(DWORD dwDriverId, DWORD hDriver, UINT uMsg,
//                      LPARAM lParam1, LPARAM lParam2);
//   DWORD widMessage(UINT uDeviceID, UINT uMsg, DWORD_PTR dwUser,
//                    DWORD_PTR dwParam1, DWORD_PTR dwParam2);
//   DWORD wodMessage(...same...);
//
// winmm calls DriverProc with DRV_LOAD once, lParam1 pointing at the
// TDriverHost through which the driver reaches the windows of the process,
// and with DRV_FREE when the process lets the driver go.
//
// Device messages: xxM_GETNUMDEVS answers the number of devices;
// xxM_GETDEVCAPS fills the capabilities record at dwParam1 (dwParam2 is its
// size); xxM_OPEN gets in dwUser a pointer to a DWORD_PTR where the driver
// keeps its instance data for the handle, in dwParam1 a WAVEOPENDESC and in
// dwParam2 the open flags; every later message of the handle (xxM_CLOSE
// and the driver's own from DRVM_USER on) carries that instance data as
// dwUser.
#pragma once

#include <cstddef>

#include "platform/winmm/mmsystem.h"

constexpr UINT DRV_LOAD = 0x0001;
constexpr UINT DRV_FREE = 0x0006;

constexpr UINT WODM_GETNUMDEVS = 3;
constexpr UINT WODM_GETDEVCAPS = 4;
constexpr UINT WODM_OPEN = 5;
constexpr UINT WODM_CLOSE = 6;
constexpr UINT WODM_GETVOLUME = 16;
constexpr UINT WODM_SETVOLUME = 17;
constexpr UINT WIDM_GETNUMDEVS = 50;
constexpr UINT WIDM_GETDEVCAPS = 51;
constexpr UINT WIDM_OPEN = 52;
constexpr UINT WIDM_CLOSE = 53;
constexpr UINT DRVM_USER = 0x4000;

struct WAVEOPENDESC {
  DWORD hWave; // the handle being opened
  const WAVEFORMATEX* lpFormat;
  DWORD_PTR dwCallback; // the callback window, with CALLBACK_WINDOW
  DWORD_PTR dwInstance;
  UINT uMappedDeviceID;
  DWORD dnDevNode;
};

// The host's services for a driver running inside it.
struct TDriverHost {
  DWORD cbSize;
  BOOL (*PostMessage)(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  LRESULT (*SendMessage)(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  // Writes up to max top-level windows of the process and returns how many
  // there are.
  size_t (*TopLevelWindows)(HWND* windows, size_t max);
  // Posts a notification, which waits apart from the posted messages: one
  // per window, message and lParam, with the latest wParam, unless the
  // later one has a bit of ignore set and the one waiting has none
  // (MessageLoop::PostNotification).
  BOOL (*PostNotification)(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, WPARAM ignore);
};

using DriverProcFn = LRESULT (*)(DWORD, DWORD, UINT, LPARAM, LPARAM);
using DeviceMessageFn = DWORD (*)(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
