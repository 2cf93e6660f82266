/*
 * Describes the wave driver's control messages in one constant table and finds an entry by its
 * message number. The caller learns from the entry on which side the message is valid, what its
 * parameter carries and how many bytes go with it.
 */
#include "sim/card/wavemsg.h"

namespace {

using enum TWaveParam;

// Size is 0 where the parameter itself is the whole content, 4 for an answer of one word and 8 for
// peaks, which are two 32-bit levels.
constexpr TWaveMessageInfo Messages[] = {
    {WODM_GETVOLUME, false, Read, 4, "WODM_GETVOLUME"},
    {WODM_SETVOLUME, false, Value, 0, "WODM_SETVOLUME"},
    {CTL_OUT_GET_MUTE, false, Read, 4, "CTL_OUT_GET_MUTE"},
    {CTL_OUT_SET_MUTE, false, Value, 0, "CTL_OUT_SET_MUTE"},
    {CTL_OUT_METER_ON, false, None, 0, "CTL_OUT_METER_ON"},
    {CTL_OUT_METER_OFF, false, None, 0, "CTL_OUT_METER_OFF"},
    {CTL_OUT_GET_PEAKS, false, Read, 8, "CTL_OUT_GET_PEAKS"},
    {CTL_OUT_GET_MONITOR, false, Read, 4, "CTL_OUT_GET_MONITOR"},
    {CTL_OUT_SET_MONITOR, false, Value, 0, "CTL_OUT_SET_MONITOR"},
    {CTL_OUT_NOTIFY_ON, false, Register, sizeof(NotifyRecord), "CTL_OUT_NOTIFY_ON"},
    {CTL_OUT_NOTIFY_OFF, false, Unregister, 0, "CTL_OUT_NOTIFY_OFF"},
    {CTL_OUT_GET_DEVNODE, false, Read, 4, "CTL_OUT_GET_DEVNODE"},
    {CTL_IN_GET_GAIN, true, Read, 4, "CTL_IN_GET_GAIN"},
    {CTL_IN_SET_GAIN, true, Value, 0, "CTL_IN_SET_GAIN"},
    {CTL_IN_METER_ON, true, None, 0, "CTL_IN_METER_ON"},
    {CTL_IN_METER_OFF, true, None, 0, "CTL_IN_METER_OFF"},
    {CTL_IN_GET_PEAKS, true, Read, 8, "CTL_IN_GET_PEAKS"},
    {CTL_IN_GET_MUTE, true, Read, 4, "CTL_IN_GET_MUTE"},
    {CTL_IN_SET_MUTE, true, Value, 0, "CTL_IN_SET_MUTE"},
    {CTL_IN_NOTIFY_ON, true, Register, sizeof(NotifyRecord), "CTL_IN_NOTIFY_ON"},
    {CTL_IN_NOTIFY_OFF, true, Unregister, 0, "CTL_IN_NOTIFY_OFF"},
};

} // namespace

// The result points into the static table, so it stays valid and can be compared by address.
const TWaveMessageInfo* FindWaveMessage(UINT code) {
  for (const TWaveMessageInfo& info : Messages)
    if (info.Code == code)
      return &info;
  return nullptr;
}
