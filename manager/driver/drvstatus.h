// The driver's status codes as the German message boxes the user sees.
#pragma once

#include <cstdint>
#include <string>

// What a status concerns when it is about one wave device.
struct TDeviceDescription {
  std::string Name;      // cut to 63 characters where it is shown
  int32_t RequestedRate; // the sample rate asked for, in Hz
  int32_t ClockRate;     // the sample rate of the external clock, in Hz
};

// One message box: text, caption, flags.
struct StatusBoxRequest {
  std::string Text;
  std::string Caption;
  uint32_t Flags;
};

// The text, caption and flags of the box for a code; false for the codes
// that show nothing (1, 0 and -50).
bool ComposeDriverStatus(int32_t card, const TDeviceDescription* device, int32_t code,
                         StatusBoxRequest& request);

// Shows the box for the code; true when a box was shown.
bool ShowDriverStatus(int32_t card, const TDeviceDescription* device, int32_t code);

// Shows the request's message box without owner window; returns -1.
int32_t ShowStatusBox(const StatusBoxRequest& request);
