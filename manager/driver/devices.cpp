/*
 * Finds the cards among the wave devices of winmm and opens control handles on them. Discovery
 * fills shared tables of device ids, indexed by card * 2 + pair, and then asks each card for its
 * device node. The open functions take their ids from these tables, so discovery has to run before
 * them. A failed open leaves through Abort as an EAbort exception, while a failed close just keeps
 * its handle in the caller's array.
 */
#include "manager/driver/devices.h"

#include <cstring>

#include "platform/graphics/sysutils.h"
#include "platform/win/text.h"
#include "platform/win/wow32.h"
#include "platform/winmm/drvmsgs.h"

// Two channels of 16 bits make 4 bytes a frame, and 44100 frames make 176400 bytes a second. The
// final 4 is the size of the extra data, the letters CTRL behind the format.
const TCtrlWaveFormat CtrlWaveFormat = {{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 4},
                                        {'C', 'T', 'R', 'L'}};

std::array<int32_t, 8> WaveInDeviceIds;
std::array<int32_t, 8> WaveOutDeviceIds;
std::array<int32_t, 4> CardDevNodes;
int32_t CardCount = 0;
bool DriverFound = false;
int32_t WaveInDevicesFound = 0;
int32_t WaveOutDevicesFound = 0;

namespace {

constexpr WORD CardMid = 211;
constexpr WORD CardInPid = 31;
constexpr WORD CardOutPid = 32;

// The table index of a card device, -1 for a device of the make that is
// not one of the card's stereo pairs.
template <class TCaps> int32_t CardIndex(const TCaps& caps, WORD pid) {
  if (caps.wMid != CardMid)
    return -1;
  int32_t index = -1;
  if (caps.wPid == pid) {
    // The length is bounded because a name that fills the array may have no terminator.
    std::string name(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    int32_t pair = 0;
    int32_t card = DevNameChannelPairToCardId(name, 4, pair);
    index = card * 2 + pair;
  }
  return index >= 0 && index <= 7 ? index : -1;
}

void ReadDeviceNodes() {
  // The driver writes the node through a 16:16 address, so the result needs a 16-bit block; one
  // block serves all cards in turn.
  DWORD block16 = WOWGlobalAllocLock16(GMEM_FIXED | GMEM_ZEROINIT, 4, nullptr);
  auto* node = block16 ? static_cast<int32_t*>(WOWGetVDMPointerFix(block16, 4, TRUE)) : nullptr;
  if (!node) {
    if (block16)
      WOWGlobalUnlockFree16(block16);
    return;
  }
  try {
    for (int32_t c = 0; c < CardCount; ++c) {
      uint32_t handle = 0;
      OpenControlHandles(HWND(0), true, 0, 0, c, c, &handle);
      waveOutMessage(HWAVEOUT(handle), CTL_OUT_GET_DEVNODE, block16, 0);
      CardDevNodes[size_t(c)] = *node;
      CloseControlHandles(true, 1, &handle);
    }
  } catch (const EAbort&) {
    // A card whose handle would not open ends the query; the rest stay -1.
  }
  WOWGetVDMPointerUnfix(block16);
  WOWGlobalUnlockFree16(block16);
}

} // namespace

int32_t DevNameChannelPairToCardId(const std::string& name, int32_t channelsPerCard,
                                   int32_t& pairInCard) {
  size_t dash = name.rfind('-');
  if (dash == std::string::npos)
    throw EConvertError("DevNameChannelPairToCardId: Separator not found.");
  // The number after the last dash is the pair's upper channel, counted from 1 across all cards.
  // With four channels a card, 4 gives card 0, pair 1, and 8 gives card 1, pair 1.
  int32_t n = StrToInt(std::string(Trim(name.substr(dash + 1), " ")));
  pairInCard = ((n - 2) % channelsPerCard) / 2;
  return (n - 2) / channelsPerCard;
}

void DiscoverCardDevices() {
  WaveInDeviceIds.fill(-1);
  WaveOutDeviceIds.fill(-1);
  CardDevNodes.fill(-1);
  DriverFound = true;
  WaveInDevicesFound = 0;
  WaveOutDevicesFound = 0;

  UINT inputs = waveInGetNumDevs();
  for (UINT id = 0; id < inputs; ++id) {
    WAVEINCAPSA caps{};
    if (waveInGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
      continue;
    int32_t index = CardIndex(caps, CardInPid);
    if (index >= 0) {
      WaveInDeviceIds[size_t(index)] = int32_t(id);
      ++WaveInDevicesFound;
    }
  }
  UINT outputs = waveOutGetNumDevs();
  for (UINT id = 0; id < outputs; ++id) {
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
      continue;
    int32_t index = CardIndex(caps, CardOutPid);
    if (index >= 0) {
      WaveOutDeviceIds[size_t(index)] = int32_t(id);
      ++WaveOutDevicesFound;
    }
  }
  // Every card has two stereo inputs and two stereo outputs.
  CardCount = (WaveInDevicesFound + WaveOutDevicesFound) / 4;
  // Fewer than four matching devices divide down to zero cards and count as no driver.
  if (CardCount == 0) {
    DriverFound = false;
    return;
  }
  ReadDeviceNodes();
}

void OpenWaveInControl(HWND callbackWindow, int32_t index, HWAVEIN& handle) {
  // An index outside the table is treated like an absent device. The -1 must not reach waveInOpen,
  // where as a UINT it is WAVE_MAPPER and lets the system choose a device.
  int32_t id = index >= 0 && index <= 7 ? WaveInDeviceIds[size_t(index)] : -1;
  if (id < 0)
    Abort(); // MMSYSERR_BADDEVICEID: nothing is opened
  MMRESULT result = waveInOpen(&handle, UINT(id), &CtrlWaveFormat.Format, DWORD(callbackWindow), 0,
                               callbackWindow ? CALLBACK_WINDOW : CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR)
    Abort();
}

void OpenWaveOutControl(HWND callbackWindow, int32_t index, HWAVEOUT& handle) {
  int32_t id = index >= 0 && index <= 7 ? WaveOutDeviceIds[size_t(index)] : -1;
  if (id < 0)
    Abort();
  MMRESULT result = waveOutOpen(&handle, UINT(id), &CtrlWaveFormat.Format, DWORD(callbackWindow), 0,
                                callbackWindow ? CALLBACK_WINDOW : CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR)
    Abort();
}

void OpenControlHandles(HWND callbackWindow, bool output, int32_t firstChannel, int32_t lastChannel,
                        int32_t firstCard, int32_t lastCard, uint32_t* handles) {
  // Handles are stored card by card and channel by channel, so the array needs an entry for each
  // combination. If an open aborts, the earlier handles are already in the array for the caller to
  // close.
  size_t next = 0;
  for (int32_t card = firstCard; card <= lastCard; ++card) {
    for (int32_t channel = firstChannel; channel <= lastChannel; ++channel) {
      int32_t index = card * 2 + channel / 2;
      if (output) {
        HWAVEOUT h{};
        OpenWaveOutControl(callbackWindow, index, h);
        handles[next++] = h;
      } else {
        HWAVEIN h{};
        OpenWaveInControl(callbackWindow, index, h);
        handles[next++] = h;
      }
    }
  }
}

void CloseControlHandles(bool output, int32_t count, uint32_t* handles) {
  for (int32_t i = 0; i < count; ++i) {
    // Zero marks an entry that was never opened or is already closed, so a partly filled array
    // that began zeroed can be passed, and passed again.
    if (handles[i] == 0)
      continue;
    MMRESULT result =
        output ? waveOutClose(HWAVEOUT(handles[i])) : waveInClose(HWAVEIN(handles[i]));
    if (result == MMSYSERR_NOERROR)
      handles[i] = 0;
  }
}
