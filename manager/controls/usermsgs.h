// The manager's private window messages, shared by its controls and its
// windows.
#pragma once

#include "platform/win/wintypes.h"

constexpr UINT UM_METER_TICK = WM_USER + 1;
constexpr UINT UM_CHILD_CLOSED = WM_USER + 100;
constexpr UINT UM_PEAK_POLL = 0x465;
constexpr UINT UM_TRAY_ICON = WM_USER + 102;
constexpr UINT UM_RECORD_EVENT = 0x467;
constexpr UINT UM_VOLUME_CHANGED = 0x468;
constexpr UINT UM_MUTE_CHANGED = 0x469;
constexpr UINT UM_MONITOR_CHANGED = 0x46A;
