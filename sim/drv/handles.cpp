/*
 * Keeps, per control handle, the registrations and metering a process asked of the card daemon,
 * and replays them on a new connection. Took edits a handle's Notes and Metering message by
 * message; HandOver reads them back later. Messages that set or read values change nothing here,
 * so a replay leaves the card's settings alone.
 */
#include "sim/drv/handles.h"

#include "platform/winmm/drvmsgs.h"
#include "sim/card/protocol.h"
#include "sim/card/wavewire.h"

#include <algorithm>

using namespace CardProtocol;

void TDriverHandles::Took(uint32_t handle, UINT message, uint32_t param,
                          const std::array<uint8_t, 14>& record) {
  TDriverHandle* h = Find(handle);
  if (h == nullptr)
    return;
  switch (message) {
  case CTL_OUT_NOTIFY_ON:
  case CTL_IN_NOTIFY_ON: {
    // Replacing in place keeps one note per address, so HandOver registers it once.
    auto same = std::find_if(h->Notes.begin(), h->Notes.end(),
                             [&](const TKeptNote& note) { return note.Address == param; });
    if (same != h->Notes.end())
      same->Record = record;
    else
      h->Notes.push_back({param, record});
    break;
  }
  case CTL_OUT_NOTIFY_OFF:
  case CTL_IN_NOTIFY_OFF: {
    bool input = h->Input;
    int card = h->Card, pair = h->Pair;
    // The walk includes h itself. If two handles on one output pair both hold a note at this
    // address, both lose it; otherwise HandOver would register it again.
    Table.ForEach([&](uint32_t, TDriverHandle& other) {
      if (other.Input == input && other.Card == card && other.Pair == pair)
        std::erase_if(other.Notes, [&](const TKeptNote& note) { return note.Address == param; });
    });
    break;
  }
  case CTL_OUT_METER_ON:
  case CTL_IN_METER_ON:
    h->Metering = true;
    break;
  case CTL_OUT_METER_OFF:
  case CTL_IN_METER_OFF:
    h->Metering = false;
    break;
  }
}

void TDriverHandles::HandOver(const std::shared_ptr<TCardConnection>& fresh,
                              const TDriverHost& host) {
  std::vector<TKeptNote> reread;
  Table.ForEach([&](uint32_t handle, TDriverHandle& h) {
    if (h.Connection == fresh)
      return;
    TFrame reply;
    // Done means only that a reply came; its status tells whether the handle was accepted. On
    // failure this handle keeps its old connection and the walk goes on.
    if (fresh->Call(CmdOpenHandle, TOpenRequest{handle, h.Device, h.Input, h.Window}.Encode(),
                    reply) != TCallResult::Done ||
        reply.Status != StatusOk)
      return;
    h.Connection = fresh;
    auto send = [&](UINT message, uint32_t param, const std::array<uint8_t, 14>& record) {
      fresh->Call(CmdWaveMessage, TWaveRequest{handle, message, param, record}.Encode(), reply);
    };
    for (const TKeptNote& note : h.Notes) {
      send(h.Input ? CTL_IN_NOTIFY_ON : CTL_OUT_NOTIFY_ON, note.Address, note.Record);
      if (!h.Input)
        reread.push_back(note);
    }
    if (h.Metering)
      send(h.Input ? CTL_IN_METER_ON : CTL_OUT_METER_ON, 0, {});
  });
  for (const TKeptNote& note : reread) {
    NotifyRecord record = NotifyRecord::Decode(note.Record.data());
    // One post per set bit: a mask with volume and mute gives two messages.
    for (uint16_t change : {NOTIFY_VOLUME, NOTIFY_MUTE, NOTIFY_MONITOR})
      if ((record.EventMask & change) != 0)
        host.PostNotification(HWND(record.Window16), record.Message, change, LPARAM(record.Param),
                              0);
  }
}
