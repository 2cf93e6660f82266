// The card's stereo wave devices among all of the system's, the cards they
// make up, and control handles on them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/winmm/mmsystem.h"

// The format that opens a device in control mode: a stereo 16-bit PCM
// format followed by the four bytes "CTRL".
#pragma pack(push, 1)
struct TCtrlWaveFormat {
  WAVEFORMATEX Format;
  char Tag[4];
};
#pragma pack(pop)
static_assert(sizeof(TCtrlWaveFormat) == 22);
extern const TCtrlWaveFormat CtrlWaveFormat;

// Filled by DiscoverCardDevices: the system's device number of stereo pair p
// of card c at index 2c + p, -1 where there is none.
extern std::array<int32_t, 8> WaveInDeviceIds;
extern std::array<int32_t, 8> WaveOutDeviceIds;
// Each card's device node, -1 where none was read.
extern std::array<int32_t, 4> CardDevNodes;
extern int32_t CardCount;
extern bool DriverFound;
extern int32_t WaveInDevicesFound;
extern int32_t WaveOutDevicesFound;

// Finds the card's devices, counts the cards and reads their device nodes.
// A card device whose name carries no pair number raises EConvertError.
void DiscoverCardDevices();

// The card encoded in a device name ending in "-<n>", n the pair's second
// channel counted through all cards from 1; pairInCard gets the pair.
int32_t DevNameChannelPairToCardId(const std::string& name, int32_t channelsPerCard,
                                   int32_t& pairInCard);

// Opens one control handle on the device at index of WaveInDeviceIds or
// WaveOutDeviceIds; any failure raises the silent abort.
void OpenWaveInControl(HWND callbackWindow, int32_t index, HWAVEIN& handle);
void OpenWaveOutControl(HWND callbackWindow, int32_t index, HWAVEOUT& handle);

// One handle per card and channel, cards outer, into consecutive elements
// from the first. handles points at wave-in handles when output is false,
// else at wave-out handles.
void OpenControlHandles(HWND callbackWindow, bool output, int32_t firstChannel, int32_t lastChannel,
                        int32_t firstCard, int32_t lastCard, uint32_t* handles);
// Closes the first count handles that are open; a closed one becomes 0, one
// that fails to close stays.
void CloseControlHandles(bool output, int32_t count, uint32_t* handles);
